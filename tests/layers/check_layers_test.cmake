# The layer check on two small trees: `clean` keeps every rule, with the near misses of each
# (a window of the file's own area, the composition's windows, Qt Core in the session, a Qt-free
# layer's allowed uses, includes in comments, a "/*" in a string, a header beside its file);
# `broken` breaks each rule once. The check must pass the first and name exactly these lines of
# the second.
#
# cmake -DCHECK=<check-layers.cmake> -DTREES=<this folder> -DQT_WIDGETS_DIR=<folder> -P ...
cmake_minimum_required(VERSION 3.25)

set(expected
  # a window of another area
  [[src/run/run_panel.cpp:2: #include "runconf/tfrm_run_conf.h": a window of src/runconf: outside src/app and src/apidll an area includes only its own windows, and run may not include runconf (its row allows platform toolkit/core toolkit frames/core boardlink runconf/core model runconf/controller run/core session)]]
  [[src/plugins/tfrm_analysis.cpp:2: #include "frames/tfra_lf_frame.h": a window of src/frames: outside src/app and src/apidll an area includes only its own windows]]
  # the session: no window, nothing of Qt Widgets, neither itself nor through a header
  [[src/session/run_session.cpp:1: #include "run/tfrm_run.h": a window header in session, which includes none, and session may not include run (its row allows platform toolkit/core frames/core boardlink runconf/core model runconf/controller run/core)]]
  [[src/session/run_session.cpp:2: #include <QtWidgets/QDialog>: Qt Widgets in session, which has none]]
  [[src/session/run_session.cpp:3: #include <QWidget>: Qt Widgets in session, which has none]]
  [[src/session/run_session.cpp:4: #include "toolkit/form.h": session may not include toolkit (its row allows platform toolkit/core frames/core boardlink runconf/core model runconf/controller run/core), and it reaches Qt Widgets <QWidget> (included by src/toolkit/form.h) in session, which has none]]
  # a Qt-free layer: no Qt header, after a block comment that names one, nor through a header
  [[src/run/core/slicer.h:1: #include <QString>: a Qt header in the Qt-free run/core]]
  [[src/run/core/slicer.h:2: #include <qglobal.h>: a Qt header in the Qt-free run/core]]
  [[src/calc/calc.cpp:4: #include <QString>: a Qt header in the Qt-free calc]]
  [[src/run/core/slicer.h:3: #include "toolkit/qt_text.h": run/core may not include toolkit (its row allows platform toolkit/core calc frames/core runconf/core model), and it reaches <QString> (included by src/toolkit/qt_text.h) in the Qt-free run/core]]
  # an include upwards, and a folder the table does not know
  [[src/model/run_settings.h:1: #include "run/core/decoder.h": model may not include run/core (its row allows toolkit/core runconf/core)]]
  [[src/scope/probe.cpp: src/scope has no row in the layer table]]
)

function(check tree out_result out_lines)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DROOT=${TREES}/${tree} -DQT_WIDGETS_DIR=${QT_WIDGETS_DIR} -P ${CHECK}
    RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_QUIET)
  # One line a break, each starting with the file it names.
  string(REPLACE "\n" ";" errors "${errors}")
  list(FILTER errors INCLUDE REGEX "^src/")
  set(${out_result} "${result}" PARENT_SCOPE)
  set(${out_lines} "${errors}" PARENT_SCOPE)
endfunction()

set(failures "")
check(clean result lines)
if(NOT result EQUAL 0 OR lines)
  string(REPLACE ";" "\n  " lines "${lines}")
  string(APPEND failures "the clean tree fails (${result}):\n  ${lines}\n")
endif()

check(broken result lines)
if(result EQUAL 0)
  string(APPEND failures "the broken tree passes\n")
endif()
foreach(line IN LISTS expected)
  if(NOT line IN_LIST lines)
    string(APPEND failures "not reported: ${line}\n")
  endif()
endforeach()
foreach(line IN LISTS lines)
  if(NOT line IN_LIST expected)
    string(APPEND failures "reported besides: ${line}\n")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
