// The windows at the program's smallest size: every text shows whole (or its page scrolls to it),
// and Enter and Escape act in the dialogs as their default and cancel buttons.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTextEdit>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/tfrm_log.h"
#include "common/program_fixture.h"
#include "frames/tfrm_crc.h"
#include "frames/tfrm_lf_conf.h"
#include "frames/tfrm_processing.h"
#include "frames/tfrm_rf_parameter.h"
#include "frames/tfrm_rf_parameter_comp.h"
#include "maintenance/tfrm_about.h"
#include "maintenance/tfrm_auto_update.h"
#include "maintenance/tfrm_auto_update_historique.h"
#include "maintenance/tfrm_autotests.h"
#include "plugins/tfrm_dtlg.h"
#include "plugins/tfrm_dtlg_aide.h"
#include "run/tfrm_run.h"
#include "runconf/tfrm_emc_conf.h"
#include "runconf/tfrm_emc_parameter.h"
#include "runconf/tfrm_run_conf.h"
#include "toolkit/form.h"
#include "toolkit/qt_text.h"

namespace {

// The width a control needs to show its whole text; 0 for controls without one to check.
int NeededWidth(const QWidget* w) {
  const QFontMetrics fm = w->fontMetrics();
  auto widest = [&](const QString& text) {
    int out = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
      out = std::max(out, fm.horizontalAdvance(line));
    return out;
  };
  if (const auto* l = qobject_cast<const QLabel*>(w)) {
    if (!l->pixmap().isNull()) return 1;  // a picture: only where it shows
    if (l->wordWrap() || l->text().isEmpty() || l->textFormat() == Qt::RichText) return 0;
    const QMargins m = l->contentsMargins();
    return widest(l->text()) + m.left() + m.right() + 2 * l->margin();
  }
  if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w))
    return static_cast<const QAbstractButton*>(w)->text().isEmpty() ? 0 : w->sizeHint().width();
  if (const auto* b = qobject_cast<const QPushButton*>(w))
    return b->text().isEmpty() ? 0 : widest(b->text()) + 4;
  if (const auto* e = qobject_cast<const QLineEdit*>(w)) {
    // Inside its frame and the edit's own margins, with room for the cursor.
    if (e->text().isEmpty() || e->echoMode() != QLineEdit::Normal) return 0;
    const QMargins m = e->textMargins();
    return fm.horizontalAdvance(e->text()) + m.left() + m.right() + 9;
  }
  if (const auto* g = qobject_cast<const QGroupBox*>(w))
    return g->title().isEmpty() ? 0 : fm.horizontalAdvance(g->title()) + 8;
  return 0;
}

// The part of w that its parents let show, in w's coordinates; a scrolled view shows all of
// what it holds, as it scrolls to it.
QRect VisiblePart(const QWidget* w, const QWidget* top) {
  QRect r = w->rect();
  for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    if (const auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget()))
      if (area->viewport() == p) break;
    // A panel moved by a scroll bar of its own beside it.
    bool scrolled = false;
    for (const QScrollBar* bar : p->findChildren<QScrollBar*>(Qt::FindDirectChildrenOnly))
      scrolled = scrolled || (bar->isVisible() && bar->maximum() > 0);
    if (scrolled) break;
    r &= p->rect().translated(-w->mapTo(p, QPoint(0, 0)));
    if (p == top) break;
  }
  return r;
}

std::string Describe(const QWidget* w) {
  std::ostringstream out;
  out << w->metaObject()->className() << " " << w->objectName().toStdString();
  if (const auto* l = qobject_cast<const QLabel*>(w))
    out << " \"" << l->text().toStdString() << "\"";
  if (const auto* b = qobject_cast<const QAbstractButton*>(w))
    out << " \"" << b->text().toStdString() << "\"";
  if (const auto* e = qobject_cast<const QLineEdit*>(w))
    out << " \"" << e->text().toStdString() << "\"";
  return out.str();
}

// Every control of the window whose text its place cuts, each once.
void CollectCut(const QWidget* window, std::set<std::string>& cut) {
  for (const QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window) || w->window() != window) continue;
    const int needed = NeededWidth(w);
    if (needed == 0) continue;
    const QRect shown = VisiblePart(w, window);
    std::ostringstream why;
    if (w->width() < needed && needed > 1)
      why << " is " << w->width() << " wide for " << needed;
    else if (shown.width() < w->width() || shown.height() < w->height())
      why << " shows " << shown.width() << "x" << shown.height() << " of " << w->width() << "x"
          << w->height();
    else
      continue;
    cut.insert(Describe(w) + why.str());
  }
}

// Each tab of every tab widget of the window in turn, then the window as it is.
void CollectCutOnEveryTab(QWidget* window, std::set<std::string>& cut) {
  for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
    if (!tabs->isVisibleTo(window)) continue;
    const int was = tabs->currentIndex();
    for (int i = 0; i < tabs->count(); ++i) {
      tabs->setCurrentIndex(i);
      QApplication::processEvents();
      CollectCut(window, cut);
    }
    tabs->setCurrentIndex(was);
  }
  QApplication::processEvents();
  CollectCut(window, cut);
}

// A key typed into w: what w leaves goes on to its parents, as the application delivers it.
void Type(QWidget* w, Qt::Key key) {
  const Qt::KeyboardModifiers mods = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
  const QString text = key == Qt::Key_Escape ? QStringLiteral("\x1b") : QStringLiteral("\r");
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods, text);
  QApplication::sendEvent(w, &release);
}

std::string Lines(const std::set<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += "\n  " + l;
  return out;
}

class LayoutTest : public ProgramTest, public ::testing::WithParamInterface<const char*> {};

// The main window at its minimum size, every page and every tab of it.
TEST_P(LayoutTest, EveryPageAtTheMinimumSizeShowsEachTextWhole) {
  StartProgram(GetParam());
  frmMain->showNormal();
  frmMain->resize(frmMain->minimumSize());
  QApplication::processEvents();
  ASSERT_EQ(frmMain->size(), frmMain->minimumSize());
  std::set<std::string> cut;
  // Each LF mode brings its own panels to the run configuration and run pages.
  for (QRadioButton* mode :
       {frmRunConf->rdbLFManual, frmRunConf->rdbLFScript, frmRunConf->rdbLFBrodcast,
        frmRunConf->rdbLFIndividual, frmRunConf->rdbLFEMC, frmRunConf->rdbLFTSTLF}) {
    mode->click();
    for (int tab : {2, 3}) {
      frmMain->SelectTab(tab);
      QApplication::processEvents();
      CollectCutOnEveryTab(frmMain, cut);
    }
  }
  for (int tab = 0; tab <= 4; ++tab) {
    frmMain->SelectTab(tab);
    QApplication::processEvents();
    CollectCutOnEveryTab(frmMain, cut);
  }
  EXPECT_TRUE(cut.empty()) << frmMain->width() << "x" << frmMain->height() << ":" << Lines(cut);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LayoutTest, ::testing::Values("", "+SMALL"),
                         [](const auto& info) { return *info.param ? "Small" : "Plain"; });

class WindowsTest : public ProgramTest {};

// The script editor's frame choosers hold a long frame name whole before their list is filled.
TEST_F(WindowsTest, FrameChoosersShowALongFrameName) {
  StartProgram("");
  const QString name = QStringLiteral("LF_Wake_Up_Long_Frame_01");
  for (QComboBox* chooser : {frmLFConf->cboScriptFrame, frmLFConf->cboSendCWFrame}) {
    chooser->setEditText(name);
    EXPECT_GE(chooser->minimumSizeHint().width(),
              chooser->fontMetrics().horizontalAdvance(name) + 9)
        << chooser->objectName().toStdString();
  }
}

// "+EMUL": the emulation panel stands where it covers no tab header and no control of the run
// page, whatever the LF mode, at the program's smallest size as at a large one; it stays inside
// the page (which scrolls to it), and once it is closed the pages take the whole width again.
TEST_F(WindowsTest, TheEmulationPanelCoversNoTabHeaderNorControl) {
  StartProgram("+EMUL");
  frmMain->showNormal();
  QApplication::processEvents();
  QFrame* panel = frmRun->panDebug;
  ASSERT_FALSE(panel->isHidden());
  QTabWidget* pages = frmRun->PageControl;
  for (const QSize size : {frmMain->minimumSize(), QSize(1280, 1000)}) {
    frmMain->resize(size);
    for (QRadioButton* mode :
         {frmRunConf->rdbLFManual, frmRunConf->rdbLFScript, frmRunConf->rdbLFBrodcast,
          frmRunConf->rdbLFIndividual, frmRunConf->rdbLFEMC, frmRunConf->rdbLFTSTLF}) {
      mode->click();
      frmMain->SelectTab(3);
      QApplication::processEvents();
      SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()) + ", " +
                   mode->objectName().toStdString());
      const QRect place = panel->geometry();
      EXPECT_TRUE(frmRun->rect().contains(place)) << Describe(panel);
      for (const QWidget* w : frmRun->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w == panel || !w->isVisibleTo(frmRun)) continue;
        EXPECT_FALSE(w->geometry().intersects(place)) << Describe(w);
      }
      // Every header takes a click: what lies at its middle is the tab bar.
      const QTabBar* bar = pages->tabBar();
      for (int i = 0; i < pages->count(); ++i) {
        const QPoint middle = bar->mapTo(frmRun, bar->tabRect(i).center());
        EXPECT_EQ(frmRun->childAt(middle), bar) << pages->tabText(i).toStdString();
      }
    }
  }
  frmRun->butCloseDebug->click();
  QApplication::processEvents();
  EXPECT_EQ(pages->width(), frmRun->width() - 10);
  EXPECT_EQ(frmRun->minimumWidth(), 772);
}

// Enter clicks a dialog's default button, Escape its cancel button or closes the window.
TEST_F(WindowsTest, EnterSavesAndEscapeCancels) {
  StartProgram("");
  struct Case {
    const char* name;
    toolkit::TForm* form;
    std::function<QWidget*()> prepare;  // fills the dialog, gives the control with the focus
    Qt::Key key;
    int result;    // ModalResult after the key
    bool visible;  // after the key, for a window shown without a modal loop
  };
  auto fieldDialog = [this] {
    frmRFParameter->txtName->setText(QStringLiteral("ID"));
    frmRFParameter->txtSize->setText(QStringLiteral("16"));
    frmRFParameter->txtOffset->setText(QStringLiteral("0"));
    frmRFParameter->txtResolution->setText(QStringLiteral("1"));
    frmRFParameter->txtDisplay->setText(QStringLiteral("Y"));
    return frmRFParameter->txtName;
  };
  auto computedDialog = [this] {
    frmRFParameterComp->txtName->setText(QStringLiteral("T"));
    frmRFParameterComp->txtFormula->setText(QStringLiteral("x*2"));
    frmRFParameterComp->txtDisplay->setText(QStringLiteral("Y"));
    return frmRFParameterComp->txtFormula;
  };
  auto emcField = [this] {
    frmEMCParameter->txtSent->setText(QStringLiteral("Y"));
    return frmEMCParameter->txtValues;
  };
  auto emcConf = [this] {
    frmEMCConf->cboNbFrames->setCurrentText(QStringLiteral("1"));
    return frmEMCConf->cboNbFrames;
  };
  auto crc = [this] { return frmCRC->txtFrameDatas; };
  auto none = []() -> QWidget* { return nullptr; };
  auto constants = [this] { return frmDtlg->lstConstantes; };
  auto help = [this] { return frmDtlgAide->txtAide; };
  toolkit::TForm* history = frmAutoUpdate->frmAutoUpdateHistorique;
  auto historyText = [this] { return frmAutoUpdate->frmAutoUpdateHistorique->txtHistorique; };
  using toolkit::mrCancel;
  using toolkit::mrNone;
  using toolkit::mrOk;
  const Case cases[] = {
      {"field, Enter", frmRFParameter, fieldDialog, Qt::Key_Return, mrOk, true},
      {"field, keypad Enter", frmRFParameter, fieldDialog, Qt::Key_Enter, mrOk, true},
      {"field, Escape", frmRFParameter, fieldDialog, Qt::Key_Escape, mrCancel, true},
      {"computed field, Enter", frmRFParameterComp, computedDialog, Qt::Key_Return, mrOk, true},
      {"computed field, Escape", frmRFParameterComp, computedDialog, Qt::Key_Escape, mrCancel,
       true},
      // Processing names no default button.
      {"processing, Enter", frmProcessing, none, Qt::Key_Return, mrNone, true},
      {"processing, Escape", frmProcessing, none, Qt::Key_Escape, mrCancel, true},
      {"EMC field, Enter", frmEMCParameter, emcField, Qt::Key_Return, mrOk, true},
      {"EMC field, Escape", frmEMCParameter, emcField, Qt::Key_Escape, mrCancel, true},
      {"EMC RF, Enter", frmEMCConf, emcConf, Qt::Key_Return, mrOk, true},
      {"EMC RF, Escape", frmEMCConf, emcConf, Qt::Key_Escape, mrCancel, true},
      // Enter is "Calc", which leaves the dialog open.
      {"frame verification, Enter", frmCRC, crc, Qt::Key_Return, mrNone, true},
      {"frame verification, Escape", frmCRC, crc, Qt::Key_Escape, mrCancel, true},
      {"about, Enter", frmAbout, none, Qt::Key_Return, mrOk, true},
      {"about, Escape", frmAbout, none, Qt::Key_Escape, mrOk, true},
      {"log, Escape", frmLog, none, Qt::Key_Escape, mrNone, false},
      {"maintenance, Escape", frmAutotests, none, Qt::Key_Escape, mrNone, false},
      {"data logger, Escape", frmDtlg, none, Qt::Key_Escape, mrNone, false},
      {"data logger, Escape in the constants", frmDtlg, constants, Qt::Key_Escape, mrNone, false},
      {"data logger help, Escape", frmDtlgAide, help, Qt::Key_Escape, mrNone, false},
      {"update history, Escape", history, historyText, Qt::Key_Escape, mrNone, false},
  };
  for (const Case& c : cases) {
    c.form->show();
    QWidget* focus = c.prepare();
    c.form->ModalResult = mrNone;
    Type(focus ? focus : c.form, c.key);
    EXPECT_EQ(c.form->ModalResult, c.result) << c.name;
    EXPECT_EQ(c.form->isVisible(), c.visible) << c.name;
    c.form->hide();
  }
  EXPECT_EQ(prompts_.MessageTexts(), std::vector<std::string>{});

  // The password panels of the main window: OK is the default, Cancel takes Escape.
  frmMain->mnuCreatePasswordClick();
  frmMain->txtCreatePassword->setText(QStringLiteral("abc"));
  frmMain->txtCreateConfirm->setText(QStringLiteral("abc"));
  Type(frmMain->txtCreatePassword, Qt::Key_Return);
  EXPECT_FALSE(frmMain->panCreatePassword->isVisible());
  EXPECT_TRUE(std::filesystem::exists(Home("Tellavix.pwd")));
  frmMain->mnuDeletePasswordClick();
  ASSERT_TRUE(frmMain->panPassword->isVisible());
  Type(frmMain->txtPassword, Qt::Key_Escape);
  EXPECT_FALSE(frmMain->panPassword->isVisible());
  EXPECT_TRUE(std::filesystem::exists(Home("Tellavix.pwd")));

  // Enter in frame verification is "Calc": the masked data shows.
  frmCRC->show();
  frmCRC->txtPreambleMask->setText(QStringLiteral("00F"));
  frmCRC->txtMask->setText(QStringLiteral("FF FF FF 00 FF"));
  frmCRC->lblUsed->clear();
  Type(frmCRC->txtMask, Qt::Key_Return);
  EXPECT_EQ(frmCRC->lblUsed->text(), QStringLiteral("AECF155300"));
  frmCRC->hide();
}

}  // namespace
