// The driver trace file: names, banners, masking, file creation.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/trace.h"

namespace {

// Streams the whole file buffer into a string; a file that cannot be opened gives an empty string,
// because nothing is copied.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Gives each file test a fresh directory under /tmp. TearDown closes all three trace modes and
// clears QMR_DEBUGFILE, so a test that fails midway leaves no open stream or name behind for the
// next test.
class TraceFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the trailing XXXXXX inside this array, so the array must be writable, and
    // dir_ is copied from it only after the call succeeds.
    char tmpl[] = "/tmp/qmr-trace-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    dir_ = tmpl;
  }
  void TearDown() override {
    for (uint32_t m : {TRC_MODE_ODBC, TRC_MODE_XA, TRC_MODE_TPL}) TRC_Close(m);
    unsetenv("QMR_DEBUGFILE");
    // The directory is quoted for the shell and removed with everything the test created in it,
    // including symlinks and suffixed files.
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(0, std::system(cmd.c_str()));
  }
  std::string dir_;
};

// $P and $p both give the pid, $$ gives one literal '$', an unknown macro such as $x is dropped,
// and XA and TPL modes append "-xa" and "-tpl" to the expanded name.
TEST(TraceName, Macros) {
  std::string pid = std::to_string(getpid());
  EXPECT_EQ("odbc-" + pid + ".log", TRC_ExpandName("odbc-$P.log", TRC_MODE_ODBC));
  EXPECT_EQ("odbc-" + pid + ".log", TRC_ExpandName("odbc-$p.log", TRC_MODE_ODBC));
  EXPECT_EQ("trace$", TRC_ExpandName("trace$$", TRC_MODE_ODBC));
  EXPECT_EQ("trace", TRC_ExpandName("trace$x", TRC_MODE_ODBC));
  EXPECT_EQ("trace", TRC_ExpandName("trace$", TRC_MODE_ODBC));  // a trailing $ ends it
  EXPECT_EQ("/t.log", TRC_ExpandName("$Ht.log", TRC_MODE_ODBC));
  EXPECT_EQ("xa.log-xa", TRC_ExpandName("xa.log", TRC_MODE_XA));
  EXPECT_EQ("xa.log-tpl", TRC_ExpandName("xa.log", TRC_MODE_TPL));
  std::string t = TRC_ExpandName("$T", TRC_MODE_ODBC);
  // 8 date digits, the '-' at index 8 and 6 time digits make 15 characters.
  EXPECT_EQ(15u, t.size());  // YYYYmmdd-HHMMSS
  EXPECT_EQ('-', t[8]);
}

// A message (msg, when it differs) keeps what follows a value that a URL
// ends, unless a known password ("a]b") stands over that end.
TEST(TraceMask, PasswordsNeverShow) {
  // Each case is checked against TRC_Mask through out, and against TRC_MaskMessage through msg,
  // falling back to out when msg is null.
  const struct {
    const char* in;
    const char* out;
    const char* msg = nullptr;  // when it differs
  } kCases[] = {
      {"DSN=x;UID=u;PWD=secret;URL=y", "DSN=x;UID=u;PWD=********;URL=y"},
      {"pwd=secret", "pwd=********"},
      {"PWD={se;c}}ret};X=1", "PWD=********;X=1"},
      {"PWD=;UID=a", "PWD=;UID=a"},
      {"a;PWD=one;b;PWD=two", "a;PWD=********;b;PWD=********"},
      {"user=u;password=hunter2", "user=u;password=********"},
      // Every spelling the connection-string parser takes as the keyword.
      {"DSN=x;PWD =secret;UID=u", "DSN=x;PWD =********;UID=u"},
      {"DSN=x; pwd= secret", "DSN=x; pwd= ********"},
      {"{PWD}=secret;UID=u", "{PWD}=********;UID=u"},
      {"Password = {a;b};UID=u", "Password = ********;UID=u"},
      // A blank before a braced value leaves the braces to the depth rule.
      {"PWD= {a}}b;c};UID=u", "PWD= ********;UID=u"},
      // Passwords inside JDBC URLs.
      {"URL=jdbc:postgresql://h/db?user=u&password=secret",
       "URL=jdbc:postgresql://h/db?user=u&password=********"},
      {"url=[jdbc:hsqldb:mem:x;PASSWORD=secret;ifexists=true]",
       "url=[jdbc:hsqldb:mem:x;PASSWORD=********;ifexists=true]"},
      {"jdbc:x://h;trustStorePassword=secret", "jdbc:x://h;trustStorePassword=********"},
      {"jdbc:mysql://u:secret@h:3306/db", "jdbc:mysql://u:********@h:3306/db"},
      // User information after a prefix the DM tests do not reach.
      {"x=jdbc:pg:u:secret@h", "x=jdbc:pg:********@h"},
      {"home/u:x@y at 10:20 mail@host", "home/u:x@y at 10:20 mail@host"},
      // Names that only contain the letters are not keywords.
      {"szPWD=0x1 cbPWD=-3", "szPWD=0x1 cbPWD=-3"},
      {"mailto://someone@host", "mailto://someone@host"},
      // A password may hold a '/'; a port before a query is not one.
      {"jdbc:pg://u:pa/s:s@h/db", "jdbc:pg://u:********@h/db"},
      {"jdbc:pg:u:pa/ss@h/db", "jdbc:pg:********@h/db"},
      {"jdbc:pg://h:5432/db?user=me@corp", "jdbc:pg://h:5432/db?user=me@corp"},
      // Messages.
      {"[jdbc:pg://h/db?password=ab] refused", "[jdbc:pg://h/db?password=********",
       "[jdbc:pg://h/db?password=********] refused"},
      {"'u?PWD=ab&x=1', or (pwd= ab).", "'u?PWD=********",
       "'u?PWD=********&x=1', or (pwd= ********)."},
      {"(PWD={a)b}) left", "(PWD=********", "(PWD=********) left"},
      {"(PWD={a)b}x) left", "(PWD=********"},
      {"(PWD={a}]b)", "(PWD=********", "(PWD=********]b)"},
      {"(PWD={a}]b;c", "(PWD=********;c"},
      {"[u?password=a]b] all", "[u?password=********"},
      {"[u?password=xa]b&y] z", "[u?password=********"},
  };
  const std::vector<std::string> known{"a]b"};
  for (const auto& c : kCases) {
    EXPECT_EQ(c.out, TRC_Mask(c.in)) << c.in;
    EXPECT_EQ(c.msg != nullptr ? c.msg : c.out, TRC_MaskMessage(c.in, known)) << c.in;
  }
  // Masking in place keeps the buffer's length: the three-character "abc" becomes three stars,
  // where TRC_Mask always writes eight.
  char buf[] = "UID=u;PWD =abc;DSN=d";
  TRC_MaskInPlace(buf);
  EXPECT_STREQ("UID=u;PWD =***;DSN=d", buf);
}

// Covers the whole life of one ODBC stream: opening with a $P name, the header banner, printf
// formatting, masking of a password in a traced line, the footer written on close, and silence
// after close.
TEST_F(TraceFiles, OpenWritesBannerLinesAndFinish) {
  std::string name = dir_ + "/odbc-$P.log";
  setenv("QMR_DEBUGFILE", name.c_str(), 1);
  TRC_Open(TRC_MODE_ODBC);
  ASSERT_EQ(TRC_FILES, TRC_State());
  std::string path = dir_ + "/odbc-" + std::to_string(getpid()) + ".log";
  struct stat st {};
  ASSERT_EQ(0, stat(path.c_str(), &st));
  // Masking with 0777 keeps only the permission bits, so the file must be readable and writable by
  // its owner alone.
  EXPECT_EQ(0600u, st.st_mode & 0777);
  TRC_Printf("[%d] SQL%s hDbc=%X", 1, "DriverConnect", 0x20001u);
  TRC_Printf("szConnStrIn=DSN=a;PWD=topsecret;UID=b");
  TRC_Close(TRC_MODE_ODBC);
  EXPECT_EQ(TRC_OFF, TRC_State());
  std::string text = ReadFile(path);
  EXPECT_EQ(0u, text.find("** Quillmar ODBC Trace file for "));
  EXPECT_NE(std::string::npos, text.find("** started on "));
  // %X of 0x20001 prints "20001" with no prefix, and each traced line ends with a newline.
  EXPECT_NE(std::string::npos, text.find("[1] SQLDriverConnect hDbc=20001\n"));
  EXPECT_EQ(std::string::npos, text.find("topsecret"));
  EXPECT_NE(std::string::npos, text.find("PWD=********;UID=b"));
  EXPECT_NE(std::string::npos, text.find("\n\n** finished on "));
  EXPECT_NE(std::string::npos, text.find("** normal end **\n"));
  // Nothing after close.
  TRC_Printf("late line");
  // Comparing the whole file shows the late line added nothing after the footer.
  EXPECT_EQ(text, ReadFile(path));
}

// A second open of the same name truncates the earlier run's file. A name that is a symlink leaves
// tracing off and the link's target untouched.
TEST_F(TraceFiles, ReopenTruncatesAndSymlinkIsRefused) {
  std::string path = dir_ + "/t.log";
  setenv("QMR_DEBUGFILE", path.c_str(), 1);
  TRC_Open(TRC_MODE_ODBC);
  TRC_Printf("first run marker");
  TRC_Close(TRC_MODE_ODBC);
  TRC_Open(TRC_MODE_ODBC);
  TRC_Close(TRC_MODE_ODBC);
  EXPECT_EQ(std::string::npos, ReadFile(path).find("first run marker"));

  std::string target = dir_ + "/victim";
  { std::ofstream(target) << "keep"; }
  std::string link = dir_ + "/link.log";
  ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
  setenv("QMR_DEBUGFILE", link.c_str(), 1);
  TRC_Open(TRC_MODE_ODBC);
  EXPECT_EQ(TRC_OFF, TRC_State());
  EXPECT_EQ("keep", ReadFile(target));
}

// One QMR_DEBUGFILE serves both the XA and TPL streams, each written to its own suffixed file.
// TRC_Printf writes to the ODBC stream, which is not open here, so its line must reach neither
// file.
TEST_F(TraceFiles, XaAndTplStreamsGetSuffixes) {
  std::string base = dir_ + "/xa.log";
  setenv("QMR_DEBUGFILE", base.c_str(), 1);
  TRC_Open(TRC_MODE_XA);
  TRC_Open(TRC_MODE_TPL);
  TRC_PrintfTid(1, "xa_open rc=%d", 0);
  TRC_PrintfTid2("tpl line");
  TRC_Printf("odbc line dropped: no ODBC stream");
  TRC_Close(TRC_MODE_XA);
  TRC_Close(TRC_MODE_TPL);
  std::string xa = ReadFile(base + "-xa");
  EXPECT_EQ(0u, xa.find("** Quillmar XA Trace File **\n** started on "));
  EXPECT_NE(std::string::npos, xa.find("] xa_open rc=0\n"));
  std::string tpl = ReadFile(base + "-tpl");
  EXPECT_NE(std::string::npos, tpl.find("] tpl line\n"));
  EXPECT_EQ(std::string::npos, tpl.find("odbc line dropped"));
}

// With the name "stderr", traced lines are still masked. TRC_Close must leave descriptor 2 open:
// fcntl F_GETFD returns -1 only on a closed descriptor.
TEST_F(TraceFiles, StderrIsNeverClosed) {
  setenv("QMR_DEBUGFILE", "stderr", 1);
  testing::internal::CaptureStderr();
  TRC_Open(TRC_MODE_ODBC);
  EXPECT_EQ(TRC_STDERR, TRC_State());
  TRC_Printf("to stderr PWD=x");
  TRC_Close(TRC_MODE_ODBC);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, err.find("to stderr PWD=********"));
  EXPECT_NE(-1, fcntl(STDERR_FILENO, F_GETFD));
  // The other modes still point at stderr until they close.
  EXPECT_EQ(TRC_STDERR, TRC_State());
}

// With no QMR_DEBUGFILE and QMR_REGISTRY_FILE pointing at a path that cannot exist, no trace name
// is configured, and TRC_Open leaves tracing off.
TEST(TraceOff, NoNameNoTrace) {
  unsetenv("QMR_DEBUGFILE");
  setenv("QMR_REGISTRY_FILE", "/nonexistent/registry.ini", 1);
  EXPECT_EQ("", TRC_ConfiguredName());
  TRC_Open(TRC_MODE_ODBC);
  EXPECT_EQ(TRC_OFF, TRC_State());
}

}  // namespace
