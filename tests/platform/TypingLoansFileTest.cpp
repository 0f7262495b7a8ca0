// The typer's loans file and what it may give back: a stale, foreign or
// damaged file never empties a key of the layout.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "Keymaps.h"
#include "platform/linux/KeyboardSnapshot.h"
#include "platform/linux/TypingLoansFile.h"
#include "platform/linux/X11LentKey.h"

using platform::linux_x11::carriesOnlyLoan;
using platform::linux_x11::ProcessIdentity;
using platform::linux_x11::TypingLoan;
using platform::linux_x11::TypingLoansFile;

namespace {

constexpr ProcessIdentity kWriter{4242, 1000};
constexpr ProcessIdentity kReader{5353, 2000};
const QString kServer = QStringLiteral(":0/8e0b5f0c-5c2b-4b51-9a57-8ad0bd0b6f31");

// Processes that run, by id, with their start times.
TypingLoansFile::StartTimeOf running(std::map<qint64, qint64> processes) {
  return [processes](qint64 pid) -> std::optional<qint64> {
    const auto it = processes.find(pid);
    return it == processes.end() ? std::nullopt : std::optional<qint64>(it->second);
  };
}

class TypingLoansFileTest : public ::testing::Test {
 protected:
  QTemporaryDir folder;
  QString path() const { return folder.filePath("typing-loans_0.json"); }
  void writeRaw(const QByteArray& text) {
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
};

TEST_F(TypingLoansFileTest, ADeadOwnersLoansAreFoundWithBothSymbols) {
  const std::vector<TypingLoan> loans{
      {248, {0, 0}, {'h', 'h'}}, {93, {'x', 'X'}, {'@', '^'}}, {97, {'a', 'A', 'b', 'B'}, {'@', '^', '{', '}'}}};
  TypingLoansFile writer(path(), kServer, kWriter, running({{kWriter.pid, kWriter.startTime}}));
  ASSERT_TRUE(writer.write(loans));
  // The writer ended; the next start reads what it left.
  TypingLoansFile reader(path(), kServer, kReader, running({{kReader.pid, kReader.startTime}}));
  EXPECT_EQ(reader.leftBehind(), loans);
  // Its own loans given back, nothing is left listed.
  ASSERT_TRUE(reader.write({}));
  EXPECT_FALSE(QFile::exists(path()));
  EXPECT_TRUE(reader.leftBehind().empty());
}

TEST_F(TypingLoansFileTest, OnlyAnEndedOwnerOnThisServerLeavesLoans) {
  struct Case {
    const char* name;
    QString server;                       // the file's
    std::map<qint64, qint64> processes;   // running now, besides the reader
    bool found;
  };
  const Case cases[] = {
      {"the owner ended", kServer, {}, true},
      {"its process id now another program's", kServer, {{kWriter.pid, kWriter.startTime + 1}}, true},
      {"the owner still runs", kServer, {{kWriter.pid, kWriter.startTime}}, false},
      {"another server under the display's name", ":0/another-server", {}, false},
      {"no server named", "", {}, false},
  };
  for (const Case& c : cases) {
    TypingLoansFile(path(), c.server, kWriter).write({{248, {}, {'h', 'h'}}});
    auto processes = c.processes;
    processes.emplace(kReader.pid, kReader.startTime);
    TypingLoansFile reader(path(), kServer, kReader, running(processes));
    EXPECT_EQ(reader.leftBehind().size(), c.found ? 1u : 0u) << c.name;
  }
}

TEST_F(TypingLoansFileTest, ADamagedFileGivesNothingBackButItsSoundEntries) {
  const TypingLoansFile reader(path(), kServer, kReader, running({}));
  const QByteArray start = "{\"server\": \"" + kServer.toUtf8() + "\", \"pid\": 4242, \"started\": 1000, ";
  writeRaw(start + "\"loans\": [[248, 0, 0, 104, 104], ");
  EXPECT_TRUE(reader.leftBehind().empty()) << "a file cut short";
  // The earlier file's shape (no server, no start time) is not this server's.
  writeRaw(R"({"pid": 999999, "loans": [[65, 32], [38, 97]]})");
  EXPECT_TRUE(reader.leftBehind().empty()) << "the earlier shape";
  writeRaw(start + R"("loans": [[65, 32], [300, 0, 0, 97, 97], [7, 0, 0, 97, 97], [250, 0, 0, 0, 0],
                                  [250, -1, 0, 97, 97], "x", [249, 0, 0, 104, 72],
                                  [248, 0, 0, 0, 0, 97, 65, 98], [247, 0, 0, 0, 0, 97, 65, 98, 66]]})");
  EXPECT_EQ(reader.leftBehind(),
            (std::vector<TypingLoan>{{249, {0, 0}, {'h', 'H'}}, {247, {}, {'a', 'A', 'b', 'B'}}}));
}

// A link planted at the file's name (the runtime folder is the user's, and
// another program of theirs may put one there): the loans are written as a
// file of the app's own in its place, and the file the link names is left
// as it was.
TEST_F(TypingLoansFileTest, ALinkAtItsNameIsReplacedNotWrittenThrough) {
  const QString other = folder.filePath("notes.txt");
  const struct {
    const char* name;
    QString target;
  } cases[] = {{"a link to a file", other}, {"a link to nothing yet", folder.filePath("later.txt")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(path());
    QFile::remove(c.target);
    if (c.target == other) {
      QFile file(other);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("the user's notes");
    }
    ASSERT_TRUE(QFile::link(c.target, path()));
    ASSERT_TRUE(TypingLoansFile(path(), kServer, kWriter).write({{248, {}, {'h', 'h'}}}));
    EXPECT_TRUE(QFileInfo(path()).isFile() && !QFileInfo(path()).isSymLink()) << "the link stayed";
    EXPECT_EQ((QFileInfo(path()).permissions() & 0x0077).toInt(), 0) << "open to others";
    if (c.target == other) {
      QFile file(other);
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      EXPECT_EQ(file.readAll(), "the user's notes");
    } else {
      EXPECT_FALSE(QFileInfo::exists(c.target));
    }
    EXPECT_EQ(TypingLoansFile(path(), kServer, kReader, running({})).leftBehind().size(), 1u);
  }
}

// Read at start only as a file of the app's own: a link at its name, even to
// a list of loans, is none, and a pipe there does not hold the start up.
TEST_F(TypingLoansFileTest, OnlyAFileAtItsNameIsReadBack) {
  const QString elsewhere = folder.filePath("elsewhere.json");
  ASSERT_TRUE(TypingLoansFile(elsewhere, kServer, kWriter).write({{248, {}, {'h', 'h'}}}));
  ASSERT_EQ(TypingLoansFile(elsewhere, kServer, kReader, running({})).leftBehind().size(), 1u);
  ASSERT_TRUE(QFile::link(elsewhere, path()));
  EXPECT_TRUE(TypingLoansFile(path(), kServer, kReader, running({})).leftBehind().empty()) << "a link";
  QFile::remove(path());
  ASSERT_EQ(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
  EXPECT_TRUE(TypingLoansFile(path(), kServer, kReader, running({})).leftBehind().empty()) << "a pipe";
}

TEST(TypingLoansFilePath, OneFilePerServerWhateverTheScreen) {
  EXPECT_EQ(TypingLoansFile::pathFor("/run/user/1000/orvane", ":0"), "/run/user/1000/orvane/typing-loans_0.json");
  EXPECT_EQ(TypingLoansFile::pathFor("/f", ":0.0"), TypingLoansFile::pathFor("/f", ":0"));
  EXPECT_EQ(TypingLoansFile::serverDisplay("host:10.2"), "host:10");
  EXPECT_EQ(TypingLoansFile::pathFor("", ":0"), "");
  const auto self = TypingLoansFile::thisProcess();
  EXPECT_GT(self.startTime, 0);
  EXPECT_EQ(TypingLoansFile::processStartTime(self.pid), self.startTime);
}

// A keymap with loans in it: the US layout, and spare key codes lent.
testkeymaps::Keymap usWithLoans() {
  return testkeymaps::keymapFromText(R"keymap(xkb_keymap {
    xkb_keycodes { include "evdev+aliases(qwerty)" };
    xkb_types { include "complete" };
    xkb_compat { include "complete" };
    xkb_symbols {
      include "pc+us+inet(evdev)"
      key <I248> { [ h, h ] };
      key <I230> { [ at, at ] };
      key <I222> { [ h, H ] };
      key <I120> { [ h, h ], [ h, h ] };
      key <I252> { [ h ] };
      key <I223> { type = "FOUR_LEVEL", [ a, A, at, numbersign ] };
    };
  };)keymap");
}

// What a loan leaves: its keysyms on the two or four levels of one group, nothing else.
TEST(LentKeys, WhatALoanLeaves) {
  const auto keymap = usWithLoans();
  ASSERT_TRUE(keymap);
  struct Case {
    std::uint32_t keycode;
    platform::linux_x11::LevelKeysyms keysyms;
    bool lent;
  };
  const Case cases[] = {
      {248, {'h', 'h'}, true},   {230, {'@', '@'}, true},  {222, {'h', 'H'}, true},
      {248, {'j', 'j'}, false},                             // other keysyms
      {222, {'H', 'h'}, false},                             // the levels the other way round
      {120, {'h', 'h'}, false},                             // two groups
      {252, {'h', 'h'}, false},                             // one level
      {65, {' ', ' '}, false},                              // Space
      {247, {'h', 'h'}, false},  {248, {0, 0}, false},      // empty
      {223, {'a', 'A', '@', '#'}, true},                    // four levels
      {223, {'a', 'A'}, false},  {248, {'h', 'h', 'h', 'h'}, false},  // two levels for four, four for two
  };
  for (const Case& c : cases) {
    EXPECT_EQ(carriesOnlyLoan(keymap.get(), c.keycode, c.keysyms), c.lent) << c.keycode << " " << c.keysyms[0];
  }
}

// Of the loans a process left behind, only key codes that still carry the
// loan (or what they carried before it) are emptied: never a key that carries
// what the layout puts there, whatever the file says, nor a modifier key.
TEST(LentKeys, NeverAKeyOfTheLayoutWhateverTheFileSays) {
  using platform::linux_x11::keycodesToReturn;
  const auto current = usWithLoans();
  const auto layout = testkeymaps::keymapNamed("us");
  ASSERT_TRUE(current && layout);
  const std::vector<TypingLoan> listed{
      {248, {}, {'h', 'h'}},           // returned
      {230, {'@', '@'}, {'x', 'x'}},   // killed before its new keysym: what it carried
      {222, {}, {'h', 'H'}},           // two keysyms
      {247, {}, {'h', 'h'}},           // no longer lent
      {65, {}, {' ', ' '}},            // Space
      {38, {}, {'a', 'A'}},            // A, which looks like a loan of two
      {8, {}, {'h', 'h'}},             // the key of no meaning
  };
  const int keyOfNoMeaning = platform::linux_x11::KeyboardSnapshot::of(
                                 current.get(), platform::linux_x11::KeyboardSnapshot::modifierMapOf(current.get()))
                                 .keyOfNoMeaning();
  ASSERT_TRUE(keyOfNoMeaning > 8 && keyOfNoMeaning < 222) << keyOfNoMeaning;
  EXPECT_EQ(keycodesToReturn(current.get(), layout.get(), {}, keyOfNoMeaning, listed),
            (std::vector<std::uint32_t>{248, 230, 222}));
  EXPECT_EQ(keycodesToReturn(current.get(), layout.get(), {248}, keyOfNoMeaning, listed),
            (std::vector<std::uint32_t>{230, 222}));
  // The layout unknown: a loan of one keysym on both levels alone.
  EXPECT_EQ(keycodesToReturn(current.get(), nullptr, {}, keyOfNoMeaning, listed),
            (std::vector<std::uint32_t>{248, 230}));
}

}  // namespace
