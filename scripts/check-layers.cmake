# The layers of src/ and the includes they allow. The build runs this on every change of a source
# (the target `layers`, root CMakeLists.txt) and fails on any include that breaks a row; the
# layers are described in docs/architecture.md ("Layers").
#
#   cmake -DROOT=<folder holding src/> -DQT_WIDGETS_DIR=<Qt's QtWidgets include folder>
#         [-DSTAMP=<file written when every include keeps the rules>] -P check-layers.cmake
#
# One row a layer, from the bottom up. A file belongs to the row of the longest folder (under
# src/) that holds it. Columns:
#   qt       none: no Qt header at all, directly or through a header of a layer that may have one;
#            widgets-free: nothing of Qt Widgets (a header of Qt's QtWidgets folder), directly or
#            through a header of a layer that may have one; all
#   windows  the window headers (tfrm_*.h, tfra_*.h) it may include: none; own (those of its own
#            top folder of src/); all (only the composition, which makes the windows)
#   uses     the folders it may include besides its own, each a row below it; "-" none; "*" any
#            (a layer whose folders are not settled yet; its qt and windows columns still hold)
# Only the program's sources are checked: tests/, bench/, fuzz/ and tools/ may include any window.
cmake_minimum_required(VERSION 3.25)
set(layers
  # folder        qt            windows  uses
  "platform       none          none     -"
  "toolkit/core   none          none     -"
  "toolkit        all           own      toolkit/core"
  "calc           none          none     toolkit/core"
  "frames/core    none          none     toolkit/core"
  "boardlink      none          none     platform toolkit/core frames/core"
  "runconf/core   none          none     platform toolkit/core frames/core"
  "plugins/core   none          none     toolkit/core calc frames/core"
  "model          none          none     toolkit/core runconf/core"
  "runconf/controller none      none     platform toolkit/core frames/core boardlink runconf/core model"
  "run/core       none          none     platform toolkit/core calc frames/core runconf/core model"
  "session        widgets-free  none     platform toolkit/core frames/core boardlink runconf/core model runconf/controller run/core"
  "frames         all           own      toolkit/core toolkit frames/core model session"
  "link           all           own      platform toolkit/core toolkit boardlink model"
  "maintenance    all           own      platform toolkit/core toolkit boardlink"
  "runconf        all           own      platform toolkit/core toolkit frames/core boardlink runconf/core model runconf/controller session frames"
  "run            all           own      platform toolkit/core toolkit frames/core boardlink runconf/core model runconf/controller run/core session"
  "plugins        all           own      platform toolkit/core toolkit calc frames/core boardlink plugins/core model run/core session frames"
  "app            all           all      platform toolkit/core toolkit frames/core boardlink model session frames link maintenance runconf run plugins"
  "apidll         all           all      platform toolkit/core toolkit session run app"
  # The two test-station libraries: a plain C interface, nothing of the rest.
  "dorvik         none          none     -"
  "marbeck        none          none     -"
)

foreach(required ROOT QT_WIDGETS_DIR)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "check-layers.cmake needs -D${required}=...")
  endif()
endforeach()
if(NOT IS_DIRECTORY "${QT_WIDGETS_DIR}")
  message(FATAL_ERROR "QT_WIDGETS_DIR=${QT_WIDGETS_DIR} is not a folder")
endif()

# The table, each row checked: a folder a layer uses must have its row below it.
set(folders "")
foreach(row IN LISTS layers)
  string(REGEX REPLACE "[ \t]+" ";" cells "${row}")
  list(POP_FRONT cells folder qt windows)
  if(NOT qt MATCHES "^(none|widgets-free|all)$" OR NOT windows MATCHES "^(none|own|all)$"
     OR NOT cells)
    message(FATAL_ERROR "Layer table: the row \"${row}\" is not <folder> <qt> <windows> <uses>")
  endif()
  if(cells STREQUAL "-")
    set(cells "")
  endif()
  foreach(used IN LISTS cells)
    if(NOT used STREQUAL "*" AND NOT used IN_LIST folders)
      message(FATAL_ERROR "Layer table: ${folder} uses ${used}, which has no row below it")
    endif()
  endforeach()
  list(APPEND folders "${folder}")
  set(qt_${folder} "${qt}")
  set(windows_${folder} "${windows}")
  set(uses_${folder} "${cells}")
endforeach()

# The layer of a folder under src/ (empty when no row holds it), kept per folder.
function(layer_of dir out)
  if(NOT DEFINED layer_dir_${dir})
    set(found "")
    foreach(folder IN LISTS folders)
      string(LENGTH "${folder}" length)
      string(LENGTH "${found}" found_length)
      if((dir STREQUAL folder OR dir MATCHES "^${folder}/") AND length GREATER found_length)
        set(found "${folder}")
      endif()
    endforeach()
    set(layer_dir_${dir} "${found}" PARENT_SCOPE)
    set(${out} "${found}" PARENT_SCOPE)
  else()
    set(${out} "${layer_dir_${dir}}" PARENT_SCOPE)
  endif()
endfunction()

# Every #include of a file outside comments, as "<line>|<include>|<file it names, relative to
# ROOT, when it is one of src/>". A block comment is followed across lines; within a line a
# comment, a string or a character literal is taken whole, leftmost first.
set(literal_or_comment "/\\*([^*]|\\*+[^*/])*\\*+/|//.*|\"([^\"\\\\]|\\\\.)*\"|'([^'\\\\]|\\\\.)*'")
function(read_includes rel)
  file(READ "${ROOT}/${rel}" text)
  # One list element a line: nothing of the text may split or join them.
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  string(REPLACE "\\\n" "\\ \n" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  get_filename_component(dir "${rel}" DIRECTORY)
  set(includes "")
  set(in_comment FALSE)
  set(number 0)
  foreach(line IN LISTS text)
    math(EXPR number "${number} + 1")
    if(NOT line MATCHES "include|/\\*|\\*/")
      continue()
    endif()
    if(in_comment)
      string(FIND "${line}" "*/" end)
      if(end LESS 0)
        continue()
      endif()
      math(EXPR end "${end} + 2")
      string(SUBSTRING "${line}" ${end} -1 line)
      set(in_comment FALSE)
    endif()
    if(line MATCHES "^[ \t]*(/\\*([^*]|\\*+[^*/])*\\*+/[ \t]*)*#[ \t]*include[ \t]*(<[^>]*>|\"[^\"]*\")")
      set(include "${CMAKE_MATCH_3}")
      set(file "")
      if(include MATCHES "^\"(.*)\"$")
        foreach(candidate "${dir}/${CMAKE_MATCH_1}" "src/${CMAKE_MATCH_1}")
          if(EXISTS "${ROOT}/${candidate}" AND NOT IS_DIRECTORY "${ROOT}/${candidate}")
            cmake_path(NORMAL_PATH candidate OUTPUT_VARIABLE file)
            break()
          endif()
        endforeach()
      endif()
      list(APPEND includes "${number}|${include}|${file}")
    endif()
    if(line MATCHES "/\\*")
      string(REGEX REPLACE "${literal_or_comment}" " " line "${line}")
      if(line MATCHES "/\\*")
        set(in_comment TRUE)
      endif()
    endif()
  endforeach()
  set(includes_${rel} "${includes}" PARENT_SCOPE)
endfunction()

function(is_qt name out)
  if(name MATCHES "^(Qt[A-Za-z0-9]*/)?(Q[A-Za-z0-9_]+|q[a-z0-9_]+\\.h)$")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(is_widgets name out)
  if(name MATCHES "^QtWidgets(/|$)" OR (name MATCHES "^[Qq][A-Za-z0-9_.]*$"
                                         AND EXISTS "${QT_WIDGETS_DIR}/${name}"))
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The first Qt header and the first Qt Widgets header a file reaches, itself or through the
# project headers it includes, each as "<QName> (included by src/...)"; kept per file.
function(reach rel)
  get_property(known GLOBAL PROPERTY reach_qt_${rel} SET)
  if(known)
    return()
  endif()
  set_property(GLOBAL PROPERTY reach_qt_${rel} "")
  set_property(GLOBAL PROPERTY reach_widgets_${rel} "")
  set(qt "")
  set(widgets "")
  foreach(entry IN LISTS includes_${rel})
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 1 include)
    list(GET entry 2 file)
    if(include MATCHES "^<(.*)>$")
      is_qt("${CMAKE_MATCH_1}" q)
      is_widgets("${CMAKE_MATCH_1}" w)
      if(q AND NOT qt)
        set(qt "${include} (included by ${rel})")
      endif()
      if(w AND NOT widgets)
        set(widgets "${include} (included by ${rel})")
      endif()
    elseif(file)
      reach("${file}")
      get_property(q GLOBAL PROPERTY reach_qt_${file})
      get_property(w GLOBAL PROPERTY reach_widgets_${file})
      if(q AND NOT qt)
        set(qt "${q}")
      endif()
      if(w AND NOT widgets)
        set(widgets "${w}")
      endif()
    endif()
    if(qt AND widgets)
      break()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY reach_qt_${rel} "${qt}")
  set_property(GLOBAL PROPERTY reach_widgets_${rel} "${widgets}")
endfunction()

file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/src/*.h" "${ROOT}/src/*.cpp")
list(SORT sources)
foreach(rel IN LISTS sources)
  read_includes("${rel}")
endforeach()

# Each include against the row of its file; one line for each include that breaks it.
set(breaks "")
set(count 0)
set(unlisted "")
foreach(rel IN LISTS sources)
  get_filename_component(dir "${rel}" DIRECTORY)
  string(REGEX REPLACE "^src/?" "" dir "${dir}")
  layer_of("${dir}" layer)
  if(NOT layer)
    string(REGEX MATCH "^[^/]*" top "${dir}")
    if(NOT top IN_LIST unlisted)
      list(APPEND unlisted "${top}")
      string(APPEND breaks "${rel}: src/${top} has no row in the layer table\n")
      math(EXPR count "${count} + 1")
    endif()
    continue()
  endif()
  string(REGEX MATCH "^[^/]*" top "${layer}")
  foreach(entry IN LISTS includes_${rel})
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 number)
    list(GET entry 1 include)
    list(GET entry 2 file)
    set(why "")
    if(include MATCHES "^<(.*)>$")
      is_qt("${CMAKE_MATCH_1}" q)
      is_widgets("${CMAKE_MATCH_1}" w)
      if(q AND qt_${layer} STREQUAL "none")
        list(APPEND why "a Qt header in the Qt-free ${layer}")
      elseif(w AND qt_${layer} STREQUAL "widgets-free")
        list(APPEND why "Qt Widgets in ${layer}, which has none")
      endif()
    else()
      # The folder it names: the file's own when the name has no folder.
      string(REGEX REPLACE "^\"(.*)\"$" "\\1" name "${include}")
      if(file)
        get_filename_component(target_dir "${file}" DIRECTORY)
        string(REGEX REPLACE "^src/?" "" target_dir "${target_dir}")
      elseif(name MATCHES "/")
        get_filename_component(target_dir "${name}" DIRECTORY)
      else()
        set(target_dir "${dir}")
      endif()
      layer_of("${target_dir}" target)
      if(NOT target AND file)
        string(REGEX MATCH "^[^/]*" target_top "${target_dir}")
        list(APPEND why "src/${target_top} has no row in the layer table")
      endif()
      get_filename_component(base "${name}" NAME)
      if(base MATCHES "^tfr[am]_.*\\.h$")
        string(REGEX MATCH "^[^/]*" target_top "${target_dir}")
        if(windows_${layer} STREQUAL "none")
          list(APPEND why "a window header in ${layer}, which includes none")
        elseif(windows_${layer} STREQUAL "own" AND NOT target_top STREQUAL top)
          list(APPEND why "a window of src/${target_top}: outside src/app and src/apidll an area includes only its own windows")
        endif()
      endif()
      if(target AND NOT target STREQUAL layer AND NOT "*" IN_LIST uses_${layer}
         AND NOT target IN_LIST uses_${layer})
        if(uses_${layer})
          list(JOIN uses_${layer} " " uses)
          list(APPEND why "${layer} may not include ${target} (its row allows ${uses})")
        else()
          list(APPEND why "${layer} may not include ${target} (its row allows only its own folder)")
        endif()
      endif()
      # Through a header of another layer that may hold what this one may not.
      if(file AND target AND NOT target STREQUAL layer)
        reach("${file}")
        if(qt_${layer} STREQUAL "none" AND NOT qt_${target} STREQUAL "none")
          get_property(q GLOBAL PROPERTY reach_qt_${file})
          if(q)
            list(APPEND why "it reaches ${q} in the Qt-free ${layer}")
          endif()
        elseif(qt_${layer} STREQUAL "widgets-free" AND qt_${target} STREQUAL "all")
          get_property(w GLOBAL PROPERTY reach_widgets_${file})
          if(w)
            list(APPEND why "it reaches Qt Widgets ${w} in ${layer}, which has none")
          endif()
        endif()
      endif()
    endif()
    if(why)
      list(JOIN why ", and " why)
      string(APPEND breaks "${rel}:${number}: #include ${include}: ${why}\n")
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
endforeach()

if(breaks)
  message(NOTICE "${breaks}")
  message(FATAL_ERROR "${count} line(s) above break the layers of src/: the layer table is at the "
                      "top of scripts/check-layers.cmake (docs/architecture.md, \"Layers\"); "
                      "a new use of a lower layer that is right goes into its row")
endif()
if(DEFINED STAMP)
  file(TOUCH "${STAMP}")
endif()
