# Runs examples/test_station twice in a fresh FOLDER and checks what it wrote: the settings it
# keeps with Dorvik, and the result series of each run that Marbeck rolled over at 4 lines a file,
# header repeated, each file read-only once closed.
#   cmake -DPROGRAM=<test_station> -DLAYOUT=<tpms_layout.ini> -DFOLDER=<scratch folder> -P ...
cmake_minimum_required(VERSION 3.25)

function(fail text)
  message(FATAL_ERROR "${text}")
endfunction()

function(expect_file path expected)
  if(NOT EXISTS "${path}")
    fail("${path} was not written")
  endif()
  # In hexadecimal: the line ends count, and a plain read would drop their CRs.
  file(READ "${path}" text HEX)
  string(HEX "${expected}" wanted)
  if(NOT text STREQUAL wanted)
    file(READ "${path}" shown)
    fail("${path} holds:\n${shown}\ninstead of:\n${expected}")
  endif()
  # Protected: no write bit left (checked on the mode itself: root may write anything).
  execute_process(COMMAND stat -c %a "${path}" OUTPUT_VARIABLE mode
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT mode MATCHES "^[0-7]*[0145][0145][0145]$")
    fail("${path} has the mode ${mode}: it should be read-only")
  endif()
endfunction()

file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}")
foreach(run 1 2)
  execute_process(COMMAND "${PROGRAM}" "${FOLDER}" "${LAYOUT}" RESULT_VARIABLE rc
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    fail("run ${run} ended with ${rc}:\n${out}${err}")
  endif()
  if(NOT out MATCHES "run ${run} by bench 3: channel 1A, 4 lines a file, 2.00 kPa a step, results read-only"
     OR NOT out MATCHES "layout TPMS: 5 elements, 8 bytes"
     OR NOT out MATCHES "bit 7 LowBattery: The battery is low"
     OR NOT out MATCHES "last file: ${FOLDER}/run${run}_001.txt \\(file number 1\\)"
     OR NOT out MATCHES "slots in use: 0")
    fail("run ${run} printed:\n${out}${err}")
  endif()
endforeach()

# The settings: written once with their defaults in their formats, the counter raised each run.
file(READ "${FOLDER}/station.ini" ini HEX)
string(HEX "[STATION]\r\nOperator=bench 3\r\nRuns=2\r\nLinesPerFile=4\r\nProtectResults=True\r\nChannel=1A\r\nKpaPerStep=2.00\r\n" settings)
if(NOT ini STREQUAL settings)
  file(READ "${FOLDER}/station.ini" shown)
  fail("station.ini holds:\n${shown}")
endif()

set(header "Frame;Id;Pressure kPa;Temperature C;Flags;Verdict\r\n")
foreach(run 1 2)
  expect_file("${FOLDER}/run${run}_000.txt" "${header}05A1B2C3D4016E46;A1B2C3D4;220.0;20;Moving;PASS\r\n05C3D4E5F6806E46;C3D4E5F6;220.0;20;LowBattery;PASS\r\n05E5F6A1B2003246;E5F6A1B2;100.0;20;;FAIL\r\n")
  expect_file("${FOLDER}/run${run}_001.txt" "${header}07A1B2C3D4006E46;A1B2C3D4;220.0;20;;FAIL\r\n05A1B2C3D4017047;A1B2C3D4;224.0;21;Moving;PASS\r\n")
endforeach()
if(EXISTS "${FOLDER}/run1_002.txt")
  fail("run 1 wrote a third file")
endif()
file(REMOVE_RECURSE "${FOLDER}")
