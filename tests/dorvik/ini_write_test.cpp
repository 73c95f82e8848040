// Writing single keys: what changes in the file, what is refused, and several writers at once.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "dorvik.h"
#include "dorvik_test_support.h"

namespace {

// Shares the DorvikFilesTest helpers used below: WriteFile writes a text and returns its path,
// PathOf names a path without creating it, ReadFile returns a file's bytes, and dir_ is the test
// directory.
class DorvikIniWrite : public DorvikFilesTest {};

// The library's value parameter is a non-const char*, hence the const_cast; every string write in
// this file goes through here so the cases can pass literals and a std::string path.
int WriteString(const char* section, const char* key, const char* value, const std::string& path) {
  return WriteStringIniFile(section, key, const_cast<char*>(value), path.c_str());
}

// Section and key match regardless of case ("serial" finds [Serial], "PORT" finds Port), only the
// first section's Port changes, and the LF-only line, blank lines and the unterminated last
// comment must come back byte for byte.
TEST_F(DorvikIniWrite, ReplacingAValueChangesOnlyItsLine) {
  const std::string before =
      "; Station settings\r\n"
      "\r\n"
      "[Serial]\r\n"
      "; the port the box is on\r\n"
      "Port = 3   \r\n"
      "Speed=115200\n"
      "\r\n"
      "[Other]\r\n"
      "Port=9\r\n"
      "; trailing comment";
  const std::string path = WriteFile("station.ini", before);
  // Every writer returns 1 when the file was written and 0 when it refused or failed.
  ASSERT_EQ(WriteIntIniFile("serial", "PORT", 12, path.c_str()), 1);
  std::string expected = before;
  // Replacing the 8 characters "Port = 3" with "Port = 12" keeps the blanks around '=', the three
  // trailing blanks and the CRLF of that line, so the value is the only change.
  expected.replace(expected.find("Port = 3"), 8, "Port = 12");
  EXPECT_EQ(ReadFile(path), expected);
}

// New lines always end in CRLF, even in a file whose other lines end in LF alone, and an
// unterminated last line first gets a CRLF so the new line does not join it.
TEST_F(DorvikIniWrite, MissingKeysAndSectionsAreAddedWithCrLf) {
  struct Case {
    const char* before;
    const char* section;
    const char* key;
    const char* after;
  };
  // The last two cases replace a value: an empty one, and a quoted one with an inline comment,
  // where only the blanks after '=' survive and the quotes, trailing blanks and comment all go.
  const Case cases[] = {
      // after the section's last key: blank lines and the next section's comment stay below
      {"[A]\r\nx=1\r\n; old=0\r\n\r\n; about B\r\n[B]\r\ny=2\r\n", "A", "z",
       "[A]\r\nx=1\r\nz=v\r\n; old=0\r\n\r\n; about B\r\n[B]\r\ny=2\r\n"},
      {"[A]\r\n\r\n[B]\r\n", "A", "z", "[A]\r\nz=v\r\n\r\n[B]\r\n"},
      {"[A]\r\nx=1", "A", "z", "[A]\r\nx=1\r\nz=v\r\n"},
      {"[A]\nx=1", "B", "k", "[A]\nx=1\r\n[B]\r\nk=v\r\n"},
      {"[A]\nx=1\n", "B", "k", "[A]\nx=1\n[B]\r\nk=v\r\n"},
      {"", "S", "k", "[S]\r\nk=v\r\n"},
      {"[A]\r\nk=\r\n", "A", "k", "[A]\r\nk=v\r\n"},
      {"[A]\r\nk=  \"old\"  ; note\r\n", "A", "k", "[A]\r\nk=  v\r\n"},
  };
  for (const Case& c : cases) {
    const std::string path = WriteFile("add.ini", c.before);
    // Streaming c.before names the failing case, since every case reuses add.ini.
    ASSERT_EQ(WriteString(c.section, c.key, "v", path), 1) << c.before;
    EXPECT_EQ(ReadFile(path), c.after) << c.before;
  }
}

// Writing to a path that does not exist creates the file with the section header and the key, both
// ending in CRLF.
TEST_F(DorvikIniWrite, ANewFileHoldsTheSectionAndTheKey) {
  const std::string path = PathOf("new.ini");
  ASSERT_EQ(WriteString("S", "k", "v", path), 1);
  EXPECT_EQ(ReadFile(path), "[S]\r\nk=v\r\n");
}

// Bytes take format 0 for two upper-case hex digits and 1 for decimal; a value outside 0..255 or
// any other format is refused. Booleans write True for any non-zero value, and doubles have two
// decimals.
TEST_F(DorvikIniWrite, EachTypeWritesItsTextForm) {
  struct Case {
    const char* name;
    int (*write)(const char* path);
    const char* file;  // nullptr: nothing written, 0 returned
  };
  // Captureless lambdas convert to the plain function pointer in Case. 1.005 gives "1.00" because
  // the double nearest 1.005 lies just below it, while 2.346 rounds up to "2.35".
  const Case cases[] = {
      {"byte hex", [](const char* p) { return WriteByteIniFile("S", "k", 10, p, 0); },
       "[S]\r\nk=0A\r\n"},
      {"byte hex 0", [](const char* p) { return WriteByteIniFile("S", "k", 0, p, 0); },
       "[S]\r\nk=00\r\n"},
      {"byte hex 255", [](const char* p) { return WriteByteIniFile("S", "k", 255, p, 0); },
       "[S]\r\nk=FF\r\n"},
      {"byte decimal", [](const char* p) { return WriteByteIniFile("S", "k", 10, p, 1); },
       "[S]\r\nk=10\r\n"},
      {"byte 256", [](const char* p) { return WriteByteIniFile("S", "k", 256, p, 0); }, nullptr},
      {"byte -1", [](const char* p) { return WriteByteIniFile("S", "k", -1, p, 1); }, nullptr},
      {"byte format 2", [](const char* p) { return WriteByteIniFile("S", "k", 10, p, 2); },
       nullptr},
      {"int", [](const char* p) { return WriteIntIniFile("S", "k", -42, p); }, "[S]\r\nk=-42\r\n"},
      {"int min", [](const char* p) { return WriteIntIniFile("S", "k", INT_MIN, p); },
       "[S]\r\nk=-2147483648\r\n"},
      {"true", [](const char* p) { return WriteBooleanIniFile("S", "k", 5, p); },
       "[S]\r\nk=True\r\n"},
      {"false", [](const char* p) { return WriteBooleanIniFile("S", "k", 0, p); },
       "[S]\r\nk=False\r\n"},
      {"double", [](const char* p) { return WriteDoubleIniFile("S", "k", 1.005, p); },
       "[S]\r\nk=1.00\r\n"},
      {"double round", [](const char* p) { return WriteDoubleIniFile("S", "k", 2.346, p); },
       "[S]\r\nk=2.35\r\n"},
  };
  for (const Case& c : cases) {
    // Each case gets its own file named after it, so a refused write can be checked by that file
    // never having been created.
    const std::string path = PathOf(std::string(c.name) + ".ini");
    // A case with text expects 1 and that exact file; a nullptr case expects 0 and no file at all.
    EXPECT_EQ(c.write(path.c_str()), c.file ? 1 : 0) << c.name;
    if (c.file)
      EXPECT_EQ(ReadFile(path), c.file) << c.name;
    else
      EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
  }
}

// Each write adds a key to the same file, and each reader takes a default and an output pointer;
// the byte is read with format 0, matching its hex write.
TEST_F(DorvikIniWrite, ValuesReadBackAsWritten) {
  const std::string path = PathOf("back.ini");
  ASSERT_EQ(WriteDoubleIniFile("S", "d", 12.5, path.c_str()), 1);
  ASSERT_EQ(WriteByteIniFile("S", "h", 200, path.c_str(), 0), 1);
  ASSERT_EQ(WriteBooleanIniFile("S", "b", 1, path.c_str()), 1);
  // The ';' and '=' inside this value must come back as part of it, not as a comment start or a
  // second key.
  ASSERT_EQ(WriteString("S", "s", "a;b=c", path), 1);
  double d = 0;
  unsigned int h = 0;
  int b = 0;
  char s[100];
  GetDoubleIniFile("S", "d", 0, &d, path.c_str());
  GetByteIniFile("S", "h", 0, &h, path.c_str(), 0);
  GetBooleanIniFile("S", "b", 0, &b, path.c_str());
  GetStringIniFile("S", "s", const_cast<char*>(""), s, path.c_str());
  EXPECT_EQ(d, 12.5);
  EXPECT_EQ(h, 200u);
  EXPECT_EQ(b, 1);
  EXPECT_STREQ(s, "a;b=c");
}

// Refused input is a value with a CR or LF, which could start a forged section; a key holding '='
// or '[', a leading blank or a CR; a section holding ']' or a trailing blank; or any null
// argument. Each must return 0 without touching the file.
TEST_F(DorvikIniWrite, BadInputIsRefusedAndTheFileLeftAsItWas) {
  const std::string before = "[S]\r\nk=old\r\n";
  const std::string path = WriteFile("bad.ini", before);
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  };
  const Case cases[] = {
      {"S", "k", "new\r\n[Injected]"},
      {"S", "k", "line\nbreak"},
      {"S", "a=b", "v"},
      {"S", "[k", "v"},
      {"S", " k", "v"},
      {"S", "k\r", "v"},
      {"S]", "k", "v"},
      {"S ", "k", "v"},
      {nullptr, "k", "v"},
      {"S", nullptr, "v"},
      {"S", "k", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WriteString(c.section, c.key, c.value, path), 0)
        << (c.section ? c.section : "null") << " " << (c.key ? c.key : "null");
  }
  // A null path is refused like the other null arguments.
  EXPECT_EQ(WriteIntIniFile("S", "k", 1, nullptr), 0);
  EXPECT_EQ(ReadFile(path), before);
}

// Mode 0444 must make every writer return 0, both for replacing the existing key k and for adding
// the new key n.
TEST_F(DorvikIniWrite, AReadOnlyFileIsNotWritten) {
  const std::string before = "[S]\r\nk=old\r\n";
  const std::string path = WriteFile("ro.ini", before);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  EXPECT_EQ(WriteString("S", "k", "new", path), 0);
  EXPECT_EQ(WriteIntIniFile("S", "n", 1, path.c_str()), 0);
  EXPECT_EQ(WriteByteIniFile("S", "n", 1, path.c_str(), 0), 0);
  EXPECT_EQ(WriteBooleanIniFile("S", "n", 1, path.c_str()), 0);
  EXPECT_EQ(WriteDoubleIniFile("S", "n", 1, path.c_str()), 0);
  EXPECT_EQ(ReadFile(path), before);

  // A path inside a missing directory is refused, and the writer must not create that directory.
  const std::string nowhere = PathOf("missing/dir.ini");
  EXPECT_EQ(WriteString("S", "k", "v", nowhere), 0);
  EXPECT_FALSE(std::filesystem::exists(PathOf("missing")));
}

// A writer killed at any point of a rewrite leaves the old text or the new one. The file is large,
// so that a rewrite lasts, and the value changes its length, so that all the text after it moves.
TEST_F(DorvikIniWrite, AWriterKilledAnywhereLeavesTheOldTextOrTheNew) {
  // Lines of "keyN=", 60 'v' and CRLF, about 70 bytes each, are added until the text reaches 1u <<
  // 20 bytes (1 MiB), so one rewrite takes measurable time.
  std::string keys;
  for (int i = 0; keys.size() < (1u << 20); ++i)
    keys += "key" + std::to_string(i) + "=" + std::string(60, 'v') + "\r\n";
  // "BB" is one byte longer than "A", so every byte after the value sits at a different offset in
  // the two texts.
  const std::string texts[] = {"[S]\r\nk=A\r\n" + keys, "[S]\r\nk=BB\r\n" + keys};
  const std::string path = WriteFile("big.ini", texts[0]);
  // The unusual mode 0640 is checked at the end, after many replacements.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  // A child that writes the value alternately; it says when it starts.
  const auto writer = [&path](rlim_t sizeLimit) {
    // The child writes one byte into this pipe after setting its limit, so the parent returns only
    // when the child is about to start writing.
    int ready[2];
    if (pipe(ready) != 0) return pid_t{-1};
    // On a fork failure pid is -1, the read is skipped, and -1 is returned for the ASSERT_GT to
    // catch.
    const pid_t pid = fork();
    if (pid == 0) {
      close(ready[0]);
      // RLIMIT_FSIZE caps the size of any file the child writes; RLIM_INFINITY removes the cap.
      const rlimit limit{sizeLimit, sizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
      (void)!write(ready[1], "r", 1);
      // The first round (i = 0) writes "BB", so starting from texts[0] every write changes the
      // file's length.
      for (int i = 0; i < 1000; ++i) WriteString("S", "k", i % 2 ? "A" : "BB", path);
      // _exit ends the forked copy without running the parent's exit handlers or test teardown.
      _exit(0);
    }
    close(ready[1]);
    char byte;
    // The read is retried only on EINTR; it also returns on end of file if the child dies before
    // writing, because the parent has already closed its write end.
    while (pid > 0 && read(ready[0], &byte, 1) < 0 && errno == EINTR) {
    }
    close(ready[0]);
    return pid;
  };
  // end reaps the child and returns the signal that killed it, or 0 when the child exited normally
  // or waitpid failed.
  const auto end = [](pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  };

  // Killed inside its write: the write passes the file-size limit, which ends the process there.
  pid_t pid = writer(texts[0].size());
  // The child's first "BB" text is one byte longer than the limit of texts[0].size(), so its write
  // passes the limit, and SIGXFSZ terminates it by default.
  ASSERT_GT(pid, 0);
  EXPECT_EQ(end(pid), SIGXFSZ);
  EXPECT_TRUE(ReadFile(path) == texts[0]);  // (not printed: a megabyte)

  // Killed anywhere: within about the time one rewrite takes here.
  const auto start = std::chrono::steady_clock::now();
  // This rewrite is timed, and it also leaves the file holding texts[1].
  ASSERT_EQ(WriteString("S", "k", "BB", path), 1);
  const auto rewrite = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  // The fixed seed makes the kill times the same on every run.
  std::mt19937 random(62);
  // Delays are uniform from 0 to 1.5 times the measured rewrite: a 20000 µs rewrite gives 0..30000
  // µs, so kills land before, during and after the first rewrite.
  std::uniform_int_distribution<long long> killAt(0, rewrite.count() * 3 / 2);
  int torn = 0;
  for (int round = 0; round < 40; ++round) {
    pid = writer(RLIM_INFINITY);
    ASSERT_GT(pid, 0);
    // The writer lambda has already returned after the child's ready byte, so the delay counts
    // from just before the child's first write.
    std::this_thread::sleep_for(std::chrono::microseconds(killAt(random)));
    kill(pid, SIGKILL);
    end(pid);
    const std::string now = ReadFile(path);
    // A text that is neither whole version counts as torn.
    if (now != texts[0] && now != texts[1]) {
      ++torn;
      // After a torn round the file is reset to texts[0], so the next round starts from a known
      // text.
      WriteFile("big.ini", texts[0]);
    }
  }
  EXPECT_EQ(torn, 0);
  // The file keeps its mode through the replacements.
  struct stat st {};
  // 07777 keeps the setuid, setgid and sticky bits along with the permissions, so any change to
  // them would also show.
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Through a link the linked file gets the text, and the link stays.
TEST_F(DorvikIniWrite, ALinkKeepsPointingAtItsRewrittenFile) {
  // The link target "shared/station.ini" is relative and resolves from the directory that holds
  // the link.
  std::filesystem::create_directory(PathOf("shared"));
  const std::string shared = WriteFile("shared/station.ini", "[S]\r\nk=old\r\n");
  // The write goes through the link; afterwards the link must still be a symlink and the target
  // must hold the new text.
  std::filesystem::create_symlink("shared/station.ini", PathOf("station.ini"));
  ASSERT_EQ(WriteString("S", "k", "new", PathOf("station.ini")), 1);
  EXPECT_TRUE(std::filesystem::is_symlink(PathOf("station.ini")));
  EXPECT_EQ(ReadFile(shared), "[S]\r\nk=new\r\n");
  // The shared directory must hold only station.ini, so the rewrite leaves no extra file beside
  // its target.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(PathOf("shared")))
    names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"station.ini"});

  // A link that points at itself can never be resolved, so the write must return 0.
  std::filesystem::create_symlink("loop.ini", PathOf("loop.ini"));
  EXPECT_EQ(WriteString("S", "k", "v", PathOf("loop.ini")), 0);
}

// Sets LC_NUMERIC to a locale with a decimal comma: an installed one, or one compiled here
// (LC_NUMERIC alone, a few milliseconds). Gives the reason when there is none.
class CommaLocale {
 public:
  // The previous LOCPATH is saved first so the destructor can restore it whichever way the
  // constructor ends.
  explicit CommaLocale(const std::string& dir) {
    if (const char* old = std::getenv("LOCPATH")) old_locpath_ = old;
    // Installed locales are tried before a locale is built, and the first one whose output really
    // uses a comma wins.
    for (const char* name : {"fr_FR.UTF-8", "fr_FR.utf8", "de_DE.UTF-8", "de_DE.utf8"}) {
      if (Use(name)) return;
    }
    // The source defines LC_NUMERIC alone, with ',' as the decimal point and no grouping, and is
    // compiled into dir/xx_COMMA.
    const std::string source = dir + "/comma.src";
    std::FILE* f = std::fopen(source.c_str(), "w");
    if (!f) {
      reason_ = "cannot write a locale source";
      return;
    }
    std::fputs(
        "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"\"\ngrouping -1\n"
        "END LC_NUMERIC\n",
        f);
    std::fclose(f);
    // localedef warns about the categories left out (exit status 1) but writes the locale.
    const std::string command =
        "localedef -i '" + source + "' -f ANSI_X3.4-1968 '" + dir + "/xx_COMMA' >/dev/null 2>&1";
    // The exit status is ignored; whether the locale can be used is decided by the Use call below.
    int status = std::system(command.c_str());
    (void)status;
    // LOCPATH makes setlocale look in dir, where localedef wrote xx_COMMA.
    setenv("LOCPATH", dir.c_str(), 1);
    if (!Use("xx_COMMA"))
      reason_ = "no fr_FR or de_DE locale is installed and localedef could not make one";
  }
  // LC_NUMERIC goes back to "C" so later tests format numbers with a point, and LOCPATH is
  // restored or unset to match how it was found.
  ~CommaLocale() {
    std::setlocale(LC_NUMERIC, "C");
    if (old_locpath_)
      setenv("LOCPATH", old_locpath_->c_str(), 1);
    else
      unsetenv("LOCPATH");
  }
  const std::string& reason() const { return reason_; }

 private:
  // setlocale can succeed for a locale whose decimal point is not a comma, so the result is
  // checked by formatting 1.5; a locale that fails the check is undone.
  bool Use(const char* name) {
    if (!std::setlocale(LC_NUMERIC, name)) return false;
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", 1.5);
    if (std::string(text) == "1,50") return true;
    std::setlocale(LC_NUMERIC, "C");
    return false;
  }
  // Left empty when LOCPATH was unset, which keeps "unset" apart from "set to an empty value".
  std::optional<std::string> old_locpath_;
  std::string reason_;
};

// Under the comma locale the file must still read "12.50" with a point, and reading it back must
// give 12.5.
TEST_F(DorvikIniWrite, NumbersUseAPointUnderACommaLocale) {
  CommaLocale comma(dir_);
  if (!comma.reason().empty()) GTEST_SKIP() << comma.reason();
  const std::string path = PathOf("comma.ini");
  ASSERT_EQ(WriteDoubleIniFile("S", "d", 12.5, path.c_str()), 1);
  EXPECT_EQ(ReadFile(path), "[S]\r\nd=12.50\r\n");
  double d = 0;
  GetDoubleIniFile("S", "d", 0, &d, path.c_str());
  EXPECT_EQ(d, 12.5);
}

// Every writer reads, changes and rewrites the whole file: without the locks some keys would be
// lost to the others. The writers start together, released by the closing of a pipe.
TEST_F(DorvikIniWrite, ConcurrentWritersLoseNoKey) {
  const std::string path = PathOf("shared.ini");
  constexpr int kKeys = 150;
  // Three processes and two threads with distinct prefixes write 150 keys each, 750 keys in all,
  // into one file.
  const std::vector<std::string> process_prefixes = {"p1_", "p2_", "p3_"};
  const std::vector<std::string> thread_prefixes = {"t1_", "t2_"};
  // Each writer blocks in read on gate[0] until every write end is closed; then read returns end
  // of file for all of them at once.
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  auto wait_for_start = [&gate] {
    char byte;
    while (read(gate[0], &byte, 1) < 0 && errno == EINTR) {
    }
  };
  auto write_keys = [&path](const std::string& prefix) {
    int written = 0;
    for (int i = 0; i < kKeys; ++i) {
      std::string key = prefix + std::to_string(i);
      written += WriteIntIniFile("S", key.c_str(), i, path.c_str());
    }
    return written;
  };

  std::vector<pid_t> children;
  for (const std::string& prefix : process_prefixes) {
    pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
      // Each child inherits a write end of the gate, and closes it here, or its own read would
      // never see end of file.
      close(gate[1]);
      wait_for_start();
      // The exit status is 0 only when all 150 writes returned 1.
      _exit(write_keys(prefix) == kKeys ? 0 : 1);
    }
    children.push_back(pid);
  }
  std::vector<std::thread> threads;
  std::vector<int> written(thread_prefixes.size(), 0);
  // The children are forked before any thread is created, so each child copies a process with one
  // thread.
  for (size_t t = 0; t < thread_prefixes.size(); ++t) {
    threads.emplace_back([&, t] {
      wait_for_start();
      written[t] = write_keys(thread_prefixes[t]);
    });
  }
  // Closing the last write end releases the threads and the children together.
  close(gate[1]);
  for (std::thread& thread : threads) thread.join();
  // gate[0] is closed only after the joins, because the threads read from it.
  close(gate[0]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int w : written) EXPECT_EQ(w, kKeys);

  int lost = 0;
  for (const auto* prefixes : {&process_prefixes, &thread_prefixes}) {
    for (const std::string& prefix : *prefixes) {
      for (int i = 0; i < kKeys; ++i) {
        std::string key = prefix + std::to_string(i);
        // No key's value (0..149) is ever 999, so a missing key reads as the 999 default and
        // counts as lost.
        unsigned int value = 999;
        GetIntIniFile("S", key.c_str(), 999, &value, path.c_str());
        if (value != static_cast<unsigned int>(i)) ++lost;
      }
    }
  }
  EXPECT_EQ(lost, 0);
}

}  // namespace
