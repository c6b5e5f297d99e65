// Group commit on a SQLite file: write transactions that wait for the
// writer share one COMMIT, each still all or nothing, and a Commit()
// returns only once that COMMIT is done.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "server/store/sqlite/SqliteStore.h"

namespace chroma::server::store {
namespace {

class GroupCommit : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() / ("chroma-group-commit-" + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "store.db").string();
    store_ = Open();
    store_->Migrate();
  }
  void TearDown() override {
    store_.reset();
    std::filesystem::remove_all(dir_);
  }
  std::unique_ptr<SqliteStore> Open() {
    std::string error;
    auto s = SqliteStore::Open(path_, &error);
    EXPECT_TRUE(s) << error;
    return s;
  }
  // Blocks until n write transactions wait for the writer.
  static void UntilWaiting(SqliteStore& s, int n) {
    while (s.writerStats().waiting < n) std::this_thread::yield();
  }
  static std::optional<std::string> Title(SqliteStore& s, const std::string& key) {
    return s.Begin(TxMode::Read)->FindTitleData(key);
  }

  std::filesystem::path dir_;
  std::string path_;
  std::unique_ptr<SqliteStore> store_;
};

// The first transaction holds the writer while two more queue behind it, so
// all three share a batch; the one that fails undoes only its own rows.
TEST_F(GroupCommit, ARequestThatFailsLeavesTheOthersOfItsBatchCommitted) {
  auto before = store_->writerStats();
  std::vector<std::string> hooks;
  std::mutex hooksMutex;
  auto first = store_->Begin(TxMode::Write);
  first->SetTitleData("first", "1");
  first->AfterCommit([&] {
    std::lock_guard lock(hooksMutex);
    hooks.push_back("first");
  });
  std::atomic<bool> committed{false};
  std::thread failing([&] {
    auto tx = store_->Begin(TxMode::Write);
    tx->SetTitleData("failing", "1");
    tx->SetTitleData("failing-too", "1");
    tx->AfterCommit([&] { hooks.push_back("failing"); });
    // Destroyed without Commit(): rolled back.
  });
  std::thread second([&] {
    auto tx = store_->Begin(TxMode::Write);
    tx->SetTitleData("second", "2");
    tx->AfterCommit([&] {
      std::lock_guard lock(hooksMutex);
      hooks.push_back("second");
    });
    tx->Commit();
    committed = true;
    EXPECT_EQ(Title(*store_, "second"), "2") << "durable once Commit() returns";
  });
  UntilWaiting(*store_, 2);
  first->Commit();
  EXPECT_EQ(Title(*store_, "first"), "1");
  failing.join();
  second.join();
  EXPECT_TRUE(committed);
  EXPECT_EQ(Title(*store_, "second"), "2");
  EXPECT_EQ(Title(*store_, "failing"), std::nullopt);
  EXPECT_EQ(Title(*store_, "failing-too"), std::nullopt);
  auto after = store_->writerStats();
  EXPECT_EQ(after.batches - before.batches, 1u) << "one COMMIT for the three";
  EXPECT_EQ(after.requests - before.requests, 3u);
  ASSERT_EQ(hooks.size(), 2u);
  EXPECT_EQ(hooks.front(), "first") << "hooks in the order the transactions committed";
}

// A request that ends while nobody waits is committed at once, alone.
TEST_F(GroupCommit, AWriterAloneCommitsAtOnce) {
  auto before = store_->writerStats();
  for (int i = 0; i < 3; ++i) {
    auto tx = store_->Begin(TxMode::Write);
    tx->SetTitleData("k" + std::to_string(i), "v");
    tx->Commit();
    EXPECT_EQ(Title(*store_, "k" + std::to_string(i)), "v");
  }
  EXPECT_EQ(store_->writerStats().batches - before.batches, 3u);
}

// A batch never takes more than the limit: the rest wait for the next one.
TEST_F(GroupCommit, ABatchHoldsAtMostItsLimit) {
  store_.reset();
  std::string error;
  store_ = SqliteStore::Open(path_, &error, SqliteStore::Options{2});
  ASSERT_TRUE(store_) << error;
  auto before = store_->writerStats();
  auto first = store_->Begin(TxMode::Write);
  first->SetTitleData("n0", "v");
  std::vector<std::thread> more;
  for (int i = 1; i <= 3; ++i) {
    more.emplace_back([this, i] {
      auto tx = store_->Begin(TxMode::Write);
      tx->SetTitleData("n" + std::to_string(i), "v");
      tx->Commit();
    });
  }
  UntilWaiting(*store_, 3);
  first->Commit();
  for (auto& t : more) t.join();
  for (int i = 0; i <= 3; ++i) EXPECT_EQ(Title(*store_, "n" + std::to_string(i)), "v");
  auto after = store_->writerStats();
  EXPECT_EQ(after.requests - before.requests, 4u);
  EXPECT_EQ(after.batches - before.batches, 2u);
}

// The process dies while a batch is open: one request has finished its
// changes and waits for the COMMIT, the next is half-way through its own.
// Neither is in the file afterwards, and the file opens cleanly.
TEST_F(GroupCommit, AProcessKilledDuringABatchLeavesNoPartOfIt) {
  store_.reset();
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    std::string error;
    auto s = SqliteStore::Open(path_, &error);
    if (!s) ::_exit(2);
    auto first = s->Begin(TxMode::Write);
    first->SetTitleData("done-a", "1");
    first->SetTitleData("done-b", "1");
    std::thread next([&] {
      auto tx = s->Begin(TxMode::Write);
      tx->SetTitleData("half-a", "1");
      char byte = 1;
      if (::write(ready[1], &byte, 1) != 1) ::_exit(3);
      ::pause();
      tx->SetTitleData("half-b", "1");
      tx->Commit();
    });
    while (s->writerStats().waiting < 1) std::this_thread::yield();
    first->Commit();  // waits for the batch, which the killed thread holds
    ::_exit(4);
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended on its own with " << WEXITSTATUS(status);

  store_ = Open();
  ASSERT_TRUE(store_);
  for (const char* key : {"done-a", "done-b", "half-a", "half-b"})
    EXPECT_EQ(Title(*store_, key), std::nullopt) << key;
  auto tx = store_->Begin(TxMode::Write);
  tx->SetTitleData("after", "1");
  tx->Commit();
  EXPECT_EQ(Title(*store_, "after"), "1");
}

// The batch's COMMIT fails (the disk is full when its pages go to the
// log): every request of the batch is told so, none is acknowledged, and
// none of their rows is in the file; once there is room again the store
// writes as before. On a small tmpfs of its own (skipped where mounting is
// not allowed).
TEST_F(GroupCommit, ABatchWhoseCommitFailsFailsEveryRequestOfIt) {
  const auto mount = dir_ / "small";
  std::filesystem::create_directories(mount);
  if (::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=4m") != 0) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  struct Unmount {
    std::filesystem::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{mount};
  store_.reset();
  path_ = (mount / "store.db").string();
  store_ = Open();
  ASSERT_TRUE(store_);
  store_->Migrate();

  // Each request's row is larger than what the log holds already, so the
  // COMMIT needs room the disk no longer has.
  const std::string value(400 * 1024, 'v');
  auto first = store_->Begin(TxMode::Write);
  first->SetTitleData("first", value);
  std::atomic<int> acknowledged{0}, failed{0};
  std::vector<std::thread> more;
  for (const char* key : {"second", "third"}) {
    more.emplace_back([&, key] {
      try {
        auto tx = store_->Begin(TxMode::Write);
        tx->SetTitleData(key, value);
        tx->Commit();
        ++acknowledged;
      } catch (const StoreError&) {
        ++failed;
      }
    });
  }
  UntilWaiting(*store_, 2);
  {
    std::ofstream filler(mount / "filler", std::ios::binary);
    const std::string block(64 * 1024, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
  }
  try {
    first->Commit();
    ++acknowledged;
  } catch (const StoreError&) {
    ++failed;
  }
  for (auto& t : more) t.join();
  EXPECT_EQ(acknowledged, 0);
  EXPECT_EQ(failed, 3) << "the batch failed as one";

  std::filesystem::remove(mount / "filler");
  for (const char* key : {"first", "second", "third"}) EXPECT_EQ(Title(*store_, key), std::nullopt) << key;
  auto tx = store_->Begin(TxMode::Write);
  tx->SetTitleData("after", "1");
  tx->Commit();
  EXPECT_EQ(Title(*store_, "after"), "1");
  store_.reset();
  store_ = Open();
  for (const char* key : {"first", "second", "third"}) EXPECT_EQ(Title(*store_, key), std::nullopt) << key;
  EXPECT_EQ(Title(*store_, "after"), "1") << "the store opens cleanly and keeps what was acknowledged";
  store_.reset();
}

}  // namespace
}  // namespace chroma::server::store
