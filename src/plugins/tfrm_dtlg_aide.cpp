// The data logger's user manual, shown in a rich-text view.
#include "plugins/tfrm_dtlg_aide.h"

#include <QTextBrowser>
#include <QVBoxLayout>

#include "toolkit/named.h"

namespace {

const char* const kManual = R"(<html><body>
<h1>DataLogger plug-in</h1>

<h2>1. Presentation</h2>
<p>The DataLogger plug-in drives a data acquisition unit on the GPIB bus during a run. The unit
measures its channels on its own (temperatures, voltages, currents) and each measurement becomes
a result row of the run, beside the frames received.</p>
<p>The settings are kept in two places:</p>
<ul>
<li>the <b>run configuration</b> (the .cfg file) only says whether the data logger is used, at
which GPIB address, and names the data-logger file;</li>
<li>the <b>data-logger file</b> (extension .dtlg) holds the hardware settings of one test bench:
the GPIB commands that configure the unit, how each channel's reading is converted, and the
global constants.</li>
</ul>
<p>So several configurations can share the data-logger file of their bench, and a bench can be
changed without touching the configurations.</p>

<h2>2. The plug-ins panel</h2>
<ul>
<li><b>Enabled</b>: the data logger is used by the next run.</li>
<li><b>Use in graphical views</b>: its rows also go to the run window's ID list and graphics.</li>
<li><b>GPIB Parameters</b>: the board index, the primary address (2 by default) and the secondary
address (0 for none) of the unit.</li>
<li><b>Test</b>: asks the unit for its identification (*IDN?) and shows the maker, the model, the
serial number and the firmware revision, one a line. Use it to check the cabling and the
address.</li>
<li><b>Filename</b>: the data-logger file of this configuration.</li>
<li><b>Configuration..</b>: opens the configuration window on that file; a file chosen there
becomes the configuration's file (save the configuration afterwards).</li>
</ul>

<h2>3. The configuration window</h2>
<p>The <b>File</b> menu loads a data-logger file, saves it, saves it under another name, and
closes the window (you are asked whether to save changes first).</p>
<p>The <b>Commands list</b> holds the commands sent to the unit at the start of a run, in list
order. The buttons beside it add a command, delete the selected one, copy it, and move it up or
down. Selecting a command shows its fields below, where they are edited:</p>
<ul>
<li><b>Name</b>: the name of the measurement, used in the result rows (the attribute
<i>Name</i> holds the value, <i>NameU</i> its unit) and in the row's ID (Dtlg followed by the
name). Only letters, digits and '_' are allowed.</li>
<li><b>Command</b>: the GPIB command, sent exactly as written. It must never be a query (a
command ending in '?'): nobody would read its reply. A command that names a channel list, such
as <tt>(@104)</tt>, gives the channel that its Name, Conversion and Unit belong to: the first
channel of the list.</li>
<li><b>Conversion</b>: the formula that turns the raw reading into the value written, with
<b>x</b> for the reading, for example <tt>x*2-0.67</tt>. Only for the commands that configure a
channel; leave it empty for the others.</li>
<li><b>Unit</b>: the unit of the converted value, without degree sign and without blank
(DegC, mV, Ohm).</li>
</ul>
<p>The <b>Simulation</b> panel tries the formula: type a value of x and press <b>Calc</b> (or
Enter); the converted value and the unit appear beside it.</p>

<h2>4. What happens at START</h2>
<ol>
<li>The data-logger file is read and checked: every command needs a name and a command, every
formula and constant must be valid. A fault is shown in the log window and the run does not
start.</li>
<li>The unit is cleared and the commands are sent one after the other.</li>
<li>The unit then scans its channels on its own, at the period it was given, and stores up to
50000 readings, each time-stamped to the millisecond.</li>
<li>Every 100 ms the program fetches the stored readings, converts each with the formula of its
channel and writes a row such as<br>
<tt>Channel="Plugin" Desc="DtlgTemp" _DTime="000017" Port="104" Temp="52.39"
TempU="DegC"</tt><br>
where _DTime is the unit's time stamp in milliseconds and Port the channel.</li>
<li>A reading that no command describes, or that cannot be read, is written raw:
<tt>Port="104_Undefined" Buffer="..."</tt>.</li>
<li>At STOP the scan is ended (ABORT).</li>
</ol>
<p>If the bus fails during a run, the message is shown and the unit is opened again at the next
fetch; a second failure stops the data logger until the next run.</p>

<h2>5. Global constants</h2>
<p>Six constants, named A to F by default, can be used in every formula of the file. Their names
can be changed (they must stay different from each other, and x is reserved for the reading);
their values are decimal numbers with '.' as the separator. PI is predefined.</p>

<h2>6. Example</h2>
<p>Two thermocouple channels read every second:</p>
<table border="1" cellpadding="3">
<tr><th>Name</th><th>Command</th><th>Conversion</th><th>Unit</th></tr>
<tr><td>Temp1</td><td>CONF:TEMP TC,K,(@101)</td><td>x</td><td>DegC</td></tr>
<tr><td>Temp2</td><td>CONF:TEMP TC,K,(@102)</td><td>x-C</td><td>DegC</td></tr>
<tr><td>Scan</td><td>ROUT:SCAN (@101,102)</td><td></td><td></td></tr>
<tr><td>Format</td><td>FORM:READ:TIME ON;:FORM:READ:CHAN ON;:FORM:READ:UNIT OFF;:FORM:READ:ALAR OFF</td><td></td><td></td></tr>
<tr><td>Time</td><td>FORM:READ:TIME:TYPE REL</td><td></td><td></td></tr>
<tr><td>Trigger</td><td>TRIG:SOUR TIMER;:TRIG:TIMER 1</td><td></td><td></td></tr>
<tr><td>Count</td><td>TRIG:COUNT INF</td><td></td><td></td></tr>
<tr><td>Start</td><td>INIT</td><td></td><td></td></tr>
</table>
<ul>
<li>CONF configures a channel (here a K thermocouple) for the channel list in brackets;</li>
<li>ROUT:SCAN gives the list of channels scanned;</li>
<li>FORM:READ sets the reading format: time stamp and channel number on, units and alarms off
(the program relies on this format: value, time, channel);</li>
<li>FORM:READ:TIME:TYPE REL stamps the readings relative to the start of the scan;</li>
<li>TRIG:SOUR TIMER and TRIG:TIMER start a scan every period (in seconds) by the internal
timer;</li>
<li>TRIG:COUNT INF scans endlessly, until STOP;</li>
<li>INIT starts the scan.</li>
</ul>

<h2>7. The conversion formula</h2>
<ul>
<li>Operators + - * / and ^ (power), with parentheses to any depth.</li>
<li>Numbers in decimal notation (1.5, 2E-3) or with a suffix: p (1E-12), n (1E-9), µ (1E-6),
m (1E-3), k (1E3), M (1E6); for example 4.7k.</li>
<li>Functions: LOG, LN, EXP, SIN, COS, TAN, COTAN, SINH, COSH, TANH, ASIN, ACOS, ATAN, SQR (square root), each
with its argument in parentheses; angles are in radians.</li>
<li>x, the raw reading; the global constants by their names; PI.</li>
</ul>
<p>A formula that cannot be computed for a reading (a division by zero, the logarithm of a
negative number) writes the calculator's error, beginning with ER, as the value.</p>
</body></html>
)";

}  // namespace

TfrmDtlgAide::TfrmDtlgAide() : TForm("frmDtlgAide", "Datalogger Help") {
  Position = toolkit::TPosition::poMainFormCenter;
  auto* layout = new QVBoxLayout(this);
  txtAide = toolkit::Named(new QTextBrowser(this), "txtAide");
  txtAide->setHtml(QString::fromUtf8(kManual));
  layout->addWidget(txtAide);
  resize(700, 600);
}

const char* TfrmDtlgAide::ManualText() {
  return kManual;
}
