/*
 * Reads a password, builds the operator's row and inserts it with its audit row in one write
 * transaction. Errors go to err and give exit code 1; success gives 0.
 */
#include "server/console/OperatorCommand.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>

#include "server/console/Operators.h"

namespace chroma::server::console {

namespace {

// One line of the stream; on a terminal it is typed without echo.
std::string ReadPassword(std::istream& in, std::ostream& err) {
  // Only std::cin on a terminal gets the prompt and the echo change; a pipe or another stream is
  // just read.
  bool terminal = &in == &std::cin && ::isatty(STDIN_FILENO);
  termios saved{};
  if (terminal) {
    err << "password: " << std::flush;
    ::tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string line;
  std::getline(in, line);
  if (terminal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    err << "\n";
  }
  // getline removes only the newline, so input with CRLF line ends would otherwise leave a
  // carriage return in the password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

int RunOperatorAdd(store::Store& store, const Clock& clock, const ConsoleSettings& settings, const std::string& name,
                   const std::string& role, std::istream& in, std::ostream& err) {
  std::string password = ReadPassword(in, err);
  // The slow hashing is done before Begin, so the write transaction does not stay open during it.
  auto row = NewOperator(name, role, password, {settings.passwordOpsLimit, settings.passwordMemLimitKib}, clock.Now());
  std::fill(password.begin(), password.end(), '\0');
  if (!row) {
    err << "operator add: " << row.error().message << "\n";
    return 1;
  }
  try {
    auto tx = store.Begin(store::TxMode::Write);
    auto op = InsertOperator(*tx, row.value(), kCommandLineActor);
    if (!op) {
      err << "operator add: " << op.error().message << "\n";
      return 1;
    }
    tx->Commit();
  } catch (const store::StoreError& e) {
    err << "operator add: storage failure: " << e.what() << "\n";
    return 1;
  }
  err << "operator " << name << " added with the role " << role << "\n";
  return 0;
}

}  // namespace chroma::server::console
