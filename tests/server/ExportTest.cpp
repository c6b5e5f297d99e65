// The account's export streams from the store: its ledger and analytics a
// page at a time, out in chunks, so the server's memory does not follow
// the account's history; errors before the first piece are ordinary
// replies, and exports at once are bounded.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "Harness.h"
#include "protocol/RecordsJson.h"
#include "server/store/sqlite/SqliteStore.h"

namespace chroma::server::testing {
namespace {

int Connect(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  timeval tv{30, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

std::string ExportRequest(const std::string& token, const char* version = "HTTP/1.1") {
  return std::string("POST /v1/account/export ") + version + "\r\nHost: x\r\nAuthorization: Bearer " + token +
         "\r\nContent-Length: 2\r\n\r\n{}";
}

// Rows written straight into the store, in one transaction.
void Fill(store::Store& store, const std::string& accountId, int ledgerRows, int events, DateTime at) {
  auto tx = store.Begin(store::TxMode::Write);
  for (int i = 0; i < ledgerRows; ++i)
    tx->WriteBalance(store::LedgerRow{accountId, kCoins, 1, i + 1, "row " + std::to_string(i), at});
  protocol::AnalyticsEvent e;
  e.Time = at;
  for (int i = 0; i < events; ++i) {
    e.Name = "e" + std::to_string(i);
    tx->InsertAnalyticsEvent(accountId, e, at);
  }
  tx->Commit();
}

class Export : public ServerTest {};

TEST_F(Export, EveryRowComesInOrderAcrossPagesAndChunks) {
  auto p = SignIn("historian");
  // More than two store pages (500) of each, and more than one 64 KiB piece.
  Fill(service_->store(), p.accountId, 1234, 1700, clock_.Now());
  auto r = client_->Post("/v1/account/export", "{}", p.token);
  ASSERT_EQ(r.status, 200) << r.body.substr(0, 300);
  EXPECT_EQ(r.Header("Transfer-Encoding"), "chunked");
  EXPECT_EQ(r.Header("Content-Length"), "");
  auto doc = protocol::Parse<protocol::AccountExport>(r.body);
  ASSERT_TRUE(doc) << doc.error();
  ASSERT_EQ(doc->Ledger.size(), 1234u);
  ASSERT_EQ(doc->AnalyticsEvents.size(), 1700u);
  for (int i = 0; i < 1234; ++i) ASSERT_EQ(doc->Ledger[i].BalanceAfter, i + 1) << i;
  for (int i = 0; i < 1700; ++i) ASSERT_EQ(doc->AnalyticsEvents[i].Name, "e" + std::to_string(i)) << i;
  EXPECT_EQ(doc->AccountInfo.AccountId, p.accountId);
  EXPECT_EQ(doc->CustomId, "historian");
  EXPECT_EQ(doc->VirtualCurrency.at(kCoins), 1234) << "the balance after the last row";
  EXPECT_EQ(doc->Sessions.size(), 1u);
  // The connection goes on after the last chunk.
  EXPECT_EQ(Script(p, "Login")["result"]["Score"], 0);
  // An HTTP/1.0 client knows no chunks: the body ends with the connection.
  int fd = Connect(server_->port());
  ASSERT_GE(fd, 0);
  auto request = ExportRequest(p.token, "HTTP/1.0");
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string got;
  char buf[65536];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) got.append(buf, static_cast<size_t>(n));
  ::close(fd);
  auto end = got.find("\r\n\r\n");
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(got.substr(0, 17), "HTTP/1.0 200 OK\r\n");
  EXPECT_EQ(got.substr(0, end).find("chunked"), std::string::npos);
  EXPECT_EQ(got.substr(end + 4), r.body);
}

TEST_F(Export, AnAccountGoneBeforeTheFirstPieceGetsAnOrdinaryError) {
  auto p = SignIn("vanishing");
  {
    auto tx = service_->store().Begin(store::TxMode::Write);
    tx->MarkDeleted(p.accountId, clock_.Now());
    tx->Commit();
  }
  auto r = client_->Post("/v1/account/export", "{}", p.token);
  EXPECT_EQ(r.status, 404) << r.body;
  EXPECT_EQ(r.doc.value("code", 0), 1010);
  EXPECT_NE(r.Header("Content-Length"), "");
}

class ExportsAtOnce : public ServerTest {
  void Configure(ServerConfig& c) override { c.backend.maxConcurrentExports = 1; }
};

// A client that stops reading holds its export (and its worker) until the
// write time-out; the next one is told to come back, and is served once
// the first is gone.
TEST_F(ExportsAtOnce, AreBoundedAndAnAbandonedOneLetsGo) {
  auto p = SignIn("slow reader");
  Fill(service_->store(), p.accountId, 0, 40000, clock_.Now());  // some 2.5 MB of JSON
  int stalled = Connect(server_->port());
  ASSERT_GE(stalled, 0);
  int small = 4096;
  ::setsockopt(stalled, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  auto request = ExportRequest(p.token);
  ::send(stalled, request.data(), request.size(), MSG_NOSIGNAL);
  char head[512];
  ASSERT_GT(::recv(stalled, head, sizeof head, 0), 0) << "the first piece came";
  HttpReply busy;
  for (int i = 0; i < 50; ++i) {
    busy = client_->Post("/v1/account/export", "{}", p.token);
    if (busy.status == 503) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(busy.status, 503) << busy.body.substr(0, 200);
  EXPECT_EQ(busy.doc.value("code", 0), 1015);
  EXPECT_EQ(busy.Header("Retry-After"), "1");
  EXPECT_EQ(Script(p, "Login")["logs"].size(), 0u) << "the rest of the server goes on";
  ::close(stalled);
  HttpReply whole;
  for (int i = 0; i < 100; ++i) {
    whole = client_->Post("/v1/account/export", "{}", p.token);
    if (whole.status == 200) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(whole.status, 200);
  auto doc = protocol::Parse<protocol::AccountExport>(whole.body);
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_EQ(doc->AnalyticsEvents.size(), 40000u);
}

// Counts the elements of the document's top-level "AnalyticsEvents" and
// "Ledger" arrays as the parser walks it, keeping nothing.
struct Counter : nlohmann::json_sax<nlohmann::json> {
  int depth = 0;
  std::string list;
  int64_t events = 0, ledger = 0;
  bool key(string_t& k) override {
    if (depth == 1) list = k;
    return true;
  }
  bool start_object(std::size_t) override {
    ++depth;
    if (depth == 3 && list == "AnalyticsEvents") ++events;
    if (depth == 3 && list == "Ledger") ++ledger;
    return true;
  }
  bool end_object() override {
    --depth;
    return true;
  }
  bool start_array(std::size_t) override {
    ++depth;
    return true;
  }
  bool end_array() override {
    --depth;
    return true;
  }
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

// The attack that killed the server: a player with a huge history asks for
// several exports at once. A million events exported by a server held to
// 256 MiB of data (RLIMIT_DATA: heap and private mappings, thread stacks
// among them) while two more exports run beside it; its resident memory
// stays under the same figure and it serves on afterwards.
TEST(ExportMemory, AMillionEventsUnder256MiB) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit a data limit";
#endif
  constexpr int kEvents = 1'000'000;
  constexpr uint64_t kLimit = 256ull << 20;
  auto dir = std::filesystem::temp_directory_path() / ("chroma-export-memory-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string db = (dir / "backend.db").string();
  DateTime at = At("2026-12-22T10:00:00Z");
  {
    std::string error;
    auto store = store::SqliteStore::Open(db, &error);
    ASSERT_TRUE(store) << error;
    store->Migrate();
    auto tx = store->Begin(store::TxMode::Write);
    tx->InsertAccount(store::AccountRow{"B16EXP0000000001", std::string("huge history"), {}, "", "", at});
    tx->Commit();
    Fill(*store, "B16EXP0000000001", 20000, kEvents, at);
  }
  int64_t peak = 0;
  {
    // Few threads, so their stacks leave the data limit to the export.
    ServerChild server(dir, "export", db, "[http]\nthreads = 2\nworkers = 4\nexchange_threads = 1",
                       ChildLimits{kLimit, 0});
    ASSERT_TRUE(server.WaitUntilServing()) << "see " << server.log();
    HttpClient client(server.port());
    auto signIn = client.Post("/v1/auth/custom-id", R"({"CustomId":"huge history"})");
    ASSERT_EQ(signIn.status, 200) << signIn.body;
    const std::string token = signIn.doc["SessionToken"];
    // Two more exports read slowly beside the one counted.
    std::vector<int> beside;
    for (int i = 0; i < 2; ++i) {
      int fd = Connect(server.port());
      auto request = ExportRequest(token);
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
      beside.push_back(fd);
    }
    int fd = Connect(server.port());
    ASSERT_GE(fd, 0);
    auto request = ExportRequest(token);
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    // The body to a file, its chunks undone.
    const auto bodyPath = dir / "export.json";
    std::ofstream body(bodyPath, std::ios::binary);
    std::string pending;
    char buf[1 << 16];
    auto more = [&] {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return false;
      pending.append(buf, static_cast<size_t>(n));
      return true;
    };
    while (pending.find("\r\n\r\n") == std::string::npos) ASSERT_TRUE(more());
    auto headEnd = pending.find("\r\n\r\n");
    ASSERT_EQ(pending.substr(0, 15), "HTTP/1.1 200 OK") << pending.substr(0, headEnd);
    pending.erase(0, headEnd + 4);
    for (bool last = false; !last;) {
      size_t eol;
      while ((eol = pending.find("\r\n")) == std::string::npos) ASSERT_TRUE(more());
      size_t size = std::stoul(pending.substr(0, eol), nullptr, 16);
      while (pending.size() < eol + 4 + size) ASSERT_TRUE(more()) << "the body ended short";
      body.write(pending.data() + eol + 2, static_cast<std::streamsize>(size));
      pending.erase(0, eol + 4 + size);
      last = size == 0;
      // Now and then one of the others reads a little.
      for (int other : beside) ::recv(other, buf, 4096, MSG_DONTWAIT);
    }
    body.close();
    ::close(fd);
    for (int other : beside) ::close(other);
    EXPECT_TRUE(server.Running()) << "see " << server.log();
    EXPECT_EQ(client.Get("/healthz").status, 200);
    peak = server.PeakKib();
    std::ifstream in(bodyPath, std::ios::binary);
    Counter counter;
    ASSERT_TRUE(nlohmann::json::sax_parse(in, &counter)) << "the export is one JSON document";
    EXPECT_EQ(counter.events, kEvents);
    EXPECT_EQ(counter.ledger, 20000);
    std::cout << "export of " << kEvents << " events: " << std::filesystem::file_size(bodyPath) << " bytes; server peak "
              << peak << " KiB resident\n";
  }
  EXPECT_GT(peak, 0);
  EXPECT_LT(peak * 1024, static_cast<int64_t>(kLimit));
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace chroma::server::testing
