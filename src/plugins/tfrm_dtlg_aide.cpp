// The data logger's user manual, in French, shown in a rich-text view.
#include "plugins/tfrm_dtlg_aide.h"

#include <QTextBrowser>
#include <QVBoxLayout>

#include "toolkit/named.h"

namespace {

// The user manual as HTML, with every accented letter written as an entity so the source stays
// ASCII. It is a raw string, so quotes and backslashes need no escaping, but the text must never
// contain a closing parenthesis directly followed by a double quote, because that pair ends the
// literal. The figures it gives (six constants named A to F, 50000 stored measurements, a read
// every 100 ms, GPIB address 2) are plain text and are not taken from the code, so any change to
// the behaviour must be written here by hand.
const char* const kManual = R"(<html><body>
<h1>Plug-in DataLogger</h1>

<h2>1. Pr&eacute;sentation</h2>
<p>Le plug-in DataLogger pilote pendant un essai une centrale d'acquisition sur le bus GPIB. La
centrale mesure ses voies d'elle-m&ecirc;me (temp&eacute;ratures, tensions, courants) et chaque
mesure devient une ligne de r&eacute;sultat de l'essai, &agrave; c&ocirc;t&eacute; des trames
re&ccedil;ues.</p>
<p>Les r&eacute;glages sont rang&eacute;s &agrave; deux endroits :</p>
<ul>
<li>la <b>configuration d'essai</b> (le fichier .cfg) dit seulement si la centrale est
utilis&eacute;e, &agrave; quelle adresse GPIB, et donne le nom du fichier DataLogger ;</li>
<li>le <b>fichier DataLogger</b> (extension .dtlg) contient les r&eacute;glages mat&eacute;riels
d'un banc : les commandes GPIB qui configurent la centrale, la conversion de la mesure de chaque
voie et les constantes globales.</li>
</ul>
<p>Ainsi plusieurs configurations partagent le fichier DataLogger de leur banc, et un banc peut
changer sans toucher aux configurations.</p>

<h2>2. Le panneau des plug-ins</h2>
<ul>
<li><b>Enabled</b> : la centrale est utilis&eacute;e par le prochain essai.</li>
<li><b>Use in graphical views</b> : ses lignes vont aussi dans la liste des ID et les
graphiques de la fen&ecirc;tre d'essai.</li>
<li><b>GPIB Parameters</b> : le num&eacute;ro de carte, l'adresse primaire (2 par d&eacute;faut)
et l'adresse secondaire (0 pour aucune) de la centrale.</li>
<li><b>Test</b> : demande &agrave; la centrale son identification (*IDN?) et affiche le
fabricant, le mod&egrave;le, le num&eacute;ro de s&eacute;rie et la version de son firmware, un
par ligne. Il sert &agrave; v&eacute;rifier le c&acirc;blage et l'adresse.</li>
<li><b>Filename</b> : le fichier DataLogger de cette configuration.</li>
<li><b>Configuration..</b> : ouvre la fen&ecirc;tre de configuration sur ce fichier ; un fichier
choisi dans cette fen&ecirc;tre devient celui de la configuration (enregistrer ensuite la
configuration).</li>
</ul>

<h2>3. La fen&ecirc;tre de configuration</h2>
<p>Le menu <b>File</b> charge un fichier DataLogger, l'enregistre, l'enregistre sous un autre
nom et ferme la fen&ecirc;tre (en proposant d'enregistrer les modifications).</p>
<p>La <b>liste des commandes</b> contient les commandes envoy&eacute;es &agrave; la centrale au
d&eacute;but d'un essai, dans l'ordre de la liste. Les boutons &agrave; c&ocirc;t&eacute;
ajoutent une commande, suppriment, copient, montent ou descendent la commande
s&eacute;lectionn&eacute;e. Une commande s&eacute;lectionn&eacute;e montre ses champs en dessous,
o&ugrave; ils se modifient :</p>
<ul>
<li><b>Name</b> : le nom de la mesure, utilis&eacute; dans les lignes de r&eacute;sultat
(un attribut de ce nom porte la valeur, le nom suivi de U son unit&eacute;) et dans l'ID de la ligne
(Dtlg suivi du nom). Seuls les lettres, les chiffres et '_' sont admis.</li>
<li><b>Command</b> : la commande GPIB, envoy&eacute;e telle qu'elle est &eacute;crite. Ce ne doit
jamais &ecirc;tre une question (une commande termin&eacute;e par '?') : personne ne lirait sa
r&eacute;ponse. Une commande qui nomme une liste de voies, comme <tt>(@104)</tt>, donne la voie
&agrave; laquelle ses champs Name, Conversion et Unit se rapportent : la premi&egrave;re voie de
la liste.</li>
<li><b>Conversion</b> : la formule qui transforme la mesure brute en la valeur &eacute;crite,
avec <b>x</b> pour la mesure, par exemple <tt>x*2-0.67</tt>. Seulement pour les commandes qui
configurent une voie ; la laisser vide pour les autres.</li>
<li><b>Unit</b> : l'unit&eacute; de la valeur convertie, sans signe degr&eacute; et sans espace
(DegC, mV, Ohm).</li>
</ul>
<p>Le cadre <b>Simulation</b> essaie la formule : taper une valeur de x et appuyer sur
<b>Calc</b> (ou Entr&eacute;e) ; la valeur convertie et l'unit&eacute; s'affichent &agrave;
c&ocirc;t&eacute;.</p>

<h2>4. Au d&eacute;marrage de l'essai (START)</h2>
<ol>
<li>Le fichier DataLogger est lu et v&eacute;rifi&eacute; : chaque commande doit avoir un nom et
une commande, et chaque constante doit &ecirc;tre un nombre. Un d&eacute;faut est
affich&eacute; dans la fen&ecirc;tre de log et l'essai ne d&eacute;marre pas. Les formules ne
sont pas v&eacute;rifi&eacute;es : les essayer dans le cadre Simulation.</li>
<li>La centrale est remise &agrave; z&eacute;ro et les commandes lui sont envoy&eacute;es l'une
apr&egrave;s l'autre.</li>
<li>La centrale scrute alors ses voies d'elle-m&ecirc;me, &agrave; la p&eacute;riode
donn&eacute;e, et garde jusqu'&agrave; 50000 mesures, chacune dat&eacute;e &agrave; la
milliseconde.</li>
<li>Toutes les 100 ms le programme relit les mesures gard&eacute;es, convertit chacune avec la
formule de sa voie et &eacute;crit une ligne telle que<br>
<tt>Channel="Plugin" Desc="DtlgTemp" _DTime="000017" Port="104" Temp="52.39"
TempU="DegC"</tt><br>
o&ugrave; _DTime est la date de la mesure donn&eacute;e par la centrale, en millisecondes, et
Port la voie.</li>
<li>Une mesure qu'aucune commande ne d&eacute;crit, ou qui ne se lit pas, est &eacute;crite
brute : <tt>Port="104_Undefined" Buffer="..."</tt>.</li>
<li>Au STOP la scrutation est arr&ecirc;t&eacute;e (ABORT).</li>
</ol>
<p>Si le bus tombe en panne pendant un essai, le message s'affiche et la centrale est rouverte
&agrave; la relecture suivante ; une deuxi&egrave;me panne arr&ecirc;te la centrale
jusqu'&agrave; l'essai suivant.</p>

<h2>5. Les constantes globales</h2>
<p>Six constantes, nomm&eacute;es A &agrave; F par d&eacute;faut, peuvent servir dans toutes les
formules du fichier. Leurs noms peuvent changer (ils restent diff&eacute;rents les uns des
autres, et x est r&eacute;serv&eacute; &agrave; la mesure) ; leurs valeurs sont des nombres
d&eacute;cimaux avec '.' comme s&eacute;parateur. PI est pr&eacute;d&eacute;fini.</p>

<h2>6. Exemple</h2>
<p>Deux voies thermocouple lues chaque seconde :</p>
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
<li>CONF configure une voie (ici un thermocouple K) pour la liste de voies entre
parenth&egrave;ses ;</li>
<li>ROUT:SCAN donne la liste des voies scrut&eacute;es ;</li>
<li>FORM:READ fixe le format des mesures : date et num&eacute;ro de voie pr&eacute;sents,
unit&eacute;s et alarmes absentes (le programme compte sur ce format : valeur, date, voie) ;</li>
<li>FORM:READ:TIME:TYPE REL date les mesures depuis le d&eacute;but de la scrutation ;</li>
<li>TRIG:SOUR TIMER et TRIG:TIMER lancent une scrutation &agrave; chaque p&eacute;riode (en
secondes) par l'horloge interne ;</li>
<li>TRIG:COUNT INF scrute sans fin, jusqu'au STOP ;</li>
<li>INIT lance la scrutation.</li>
</ul>

<h2>7. La formule de conversion</h2>
<ul>
<li>Les op&eacute;rateurs + - * / et ^ (puissance), avec des parenth&egrave;ses &agrave; toute
profondeur.</li>
<li>Les nombres en notation d&eacute;cimale (1.5, 2E-3) ou avec un suffixe : p (1E-12), n
(1E-9), &micro; (1E-6), m (1E-3), k (1E3), M (1E6) ; par exemple 4.7k.</li>
<li>Les fonctions LOG, LN, EXP, SIN, COS, TAN, COTAN, SINH, COSH, TANH, ASIN, ACOS, ATAN, SQR
(racine carr&eacute;e), chacune avec son argument entre parenth&egrave;ses ; les angles sont en
radians.</li>
<li>x, la mesure brute ; les constantes globales par leur nom ; PI.</li>
</ul>
<p>Une formule qui ne se calcule pas pour une mesure (une faute d'&eacute;criture, un nom qui
n'est pas une constante, une division par z&eacute;ro, le logarithme d'un nombre
n&eacute;gatif) &eacute;crit comme valeur l'erreur de la calculatrice, qui commence par ER ; les
mesures des autres voies sont &eacute;crites comme d'habitude.</p>
</body></html>
)";

}  // namespace

// Builds the help window around a single text browser that fills the layout and is owned by the
// window as its Qt child; Escape closes it, and it opens centred on the main form.
TfrmDtlgAide::TfrmDtlgAide() : TForm("frmDtlgAide", "Datalogger Help") {
  Position = toolkit::TPosition::poMainFormCenter;
  CloseOnEscape = true;
  auto* layout = new QVBoxLayout(this);
  txtAide = toolkit::Named(new QTextBrowser(this), "txtAide");
  // The literal is read as UTF-8; since the accents are entities, the browser decodes them when it
  // renders the HTML.
  txtAide->setHtml(QString::fromUtf8(kManual));
  layout->addWidget(txtAide);
  // Starting size only: the user can resize the window, and the layout follows.
  resize(700, 600);
}

// Returns the same HTML source that the browser shows, not its rendered text; the literal has
// static storage, so the pointer stays valid for the whole program and must not be freed.
const char* TfrmDtlgAide::ManualText() {
  return kManual;
}
