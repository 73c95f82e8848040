// A host that is itself a Qt program: the library loaded with dlopen uses the host's application
// object for its windows, and refuses to work on a thread that object does not run on. This
// program links none of the library's code, only Qt.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace {

using ApiFunction = unsigned char (*)(const char*, void*);
constexpr std::size_t kBlockSize = 8197;  // up to and including ByteOut1

struct Library {
  void* handle = dlopen(TELLAVIX_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ApiFunction api = handle ? reinterpret_cast<ApiFunction>(dlsym(handle, "API")) : nullptr;
  ~Library() {
    if (handle) dlclose(handle);
  }
};

class QtHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tellavix-qthost-XXXXXX";
    home_ = mkdtemp(tmpl);
    setenv("TELLAVIX_HOME", home_.c_str(), 1);
    setenv("TELLAVIX_UNATTENDED", "1", 1);
  }
  void TearDown() override { std::system(("rm -rf '" + home_ + "'").c_str()); }
  std::string home_;
  std::unique_ptr<unsigned char[]> block_ = std::make_unique<unsigned char[]>(kBlockSize);
};

TEST_F(QtHostTest, TheLibraryBuildsItsWindowsOnTheHostsApplication) {
  QCoreApplication* const app = QCoreApplication::instance();
  const qsizetype before = QApplication::topLevelWidgets().size();
  {
    Library lib;
    ASSERT_NE(lib.api, nullptr) << dlerror();
    EXPECT_EQ(lib.api("FSENT", block_.get()), 0);
    EXPECT_EQ(QCoreApplication::instance(), app);
    EXPECT_GT(QApplication::topLevelWidgets().size(), before + 20);
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(lib.api("RUN", block_.get()), 3);  // nothing loaded
  }
  // Unloaded: its windows are gone, the host's application stays.
  EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
  EXPECT_EQ(QCoreApplication::instance(), app);
}

TEST_F(QtHostTest, LoadedOnAThreadTheApplicationDoesNotRunOnTheLibraryRefusesEveryCall) {
  const qsizetype before = QApplication::topLevelWidgets().size();
  int first = -1, second = -1;
  std::thread([&] {
    Library lib;
    ASSERT_NE(lib.api, nullptr) << dlerror();
    first = lib.api("FSENT", block_.get());
    second = lib.api("FSENT", block_.get());
  }).join();
  EXPECT_EQ(first, 3);
  EXPECT_EQ(second, 3);
  EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
