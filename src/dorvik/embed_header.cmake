# Writes a C++ source holding the public header's text, the prototypes that test environments
# read from the library.
file(READ "${INPUT}" content)
string(FIND "${content}" ")dorvik_h\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw string delimiter")
endif()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from dorvik.h; do not edit.\n"
  "#include \"dorvik.h\"\n\n"
  "extern \"C\" __attribute__((used, section(\"dorvik_prototypes\"))) const char DorvikPrototypes[] =\n"
  "    R\"dorvik_h(${content})dorvik_h\";\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
