#include "toolkit/key_state.h"

#include <QApplication>
#include <QKeyEvent>

namespace toolkit {
namespace {

// X keysyms, which the xcb and wayland platforms report as native virtual keys.
constexpr quint32 kControlL = 0xffe3, kControlR = 0xffe4, kAltL = 0xffe9, kAltR = 0xffea,
                  kMetaL = 0xffe7, kMetaR = 0xffe8;

KeyFlags g_tracked;
std::optional<KeyFlags> g_injected;

class KeyTracker : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    const auto type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
      const auto* key = static_cast<QKeyEvent*>(event);
      const bool down = type == QEvent::KeyPress;
      switch (key->nativeVirtualKey()) {
        case kControlL:
          g_tracked.leftCtrl = down;
          break;
        case kControlR:
          g_tracked.rightCtrl = down;
          break;
        case kAltL:
        case kAltR:
        case kMetaL:
        case kMetaR:
          g_tracked.alt = down;
          break;
        default:
          // Platforms without native keys: a bare Ctrl counts as the left one.
          if (key->nativeVirtualKey() == 0 && key->key() == Qt::Key_Control)
            g_tracked.leftCtrl = down;
          if (key->nativeVirtualKey() == 0 && key->key() == Qt::Key_Alt) g_tracked.alt = down;
          break;
      }
      // A release seen by another program leaves a stale flag; the modifiers resynchronise it.
      if (key->key() != Qt::Key_Control && !(key->modifiers() & Qt::ControlModifier))
        g_tracked.leftCtrl = g_tracked.rightCtrl = false;
      if (key->key() != Qt::Key_Alt && !(key->modifiers() & Qt::AltModifier)) g_tracked.alt = false;
    } else if (type == QEvent::ApplicationDeactivate) {
      g_tracked = {};
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

KeyFlags CurrentKeys() {
  if (g_injected) return *g_injected;
  KeyFlags k = g_tracked;
  // Mouse clicks carry no key events: trust the tracker only while Qt agrees a modifier is held.
  const auto mods = QGuiApplication::queryKeyboardModifiers();
  if (!(mods & Qt::ControlModifier)) k.leftCtrl = k.rightCtrl = false;
  if (!(mods & Qt::AltModifier)) k.alt = false;
  return k;
}

bool IsLeftCtrlDown() {
  return CurrentKeys().leftCtrl;
}
bool IsRightCtrlDown() {
  return CurrentKeys().rightCtrl;
}
bool IsAltDown() {
  return CurrentKeys().alt;
}

void InstallKeyTracker(QApplication& app) {
  app.installEventFilter(new KeyTracker(&app));
}

void InjectKeys(std::optional<KeyFlags> keys) {
  g_injected = keys;
}

}  // namespace toolkit
