#pragma once
// A run record: every input the run accepted, with the tick it came in, and
// the tick the recording ended. With the run's setup (its seed above all) it
// is the whole run: replaying it gives the score, the coins and the mission
// counts again, on any build.
//
// The byte form (docs/run-record.md) is versioned and compact: one byte for
// most inputs (kind, colour and a short tick delta), a varint where the gap
// is long. Decoding is strict: any byte it cannot account for is a typed
// error, and nothing is guessed. There is no input "step with the right
// colour": a step names its colour, and the tile judges it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace chroma::runcore {

enum class InputKind : uint8_t {
  Select,         // a colour chosen on the wheel (or a colour key)
  Step,           // the jump, with the colour it was taken with
  FeverTicket,    // the fever button, paid with a fever ticket
  FeverAd,        // the fever button, paid with a rewarded ad (at its success)
  ContinueCoins,  // the continue, paid with coins
  ContinueAd,     // the continue, paid with a rewarded ad (at its success)
  Decline,        // the continue refused: its countdown ran out, it was closed, or its ad failed
};

const char* InputKindName(InputKind kind);

// A colour index of the run: 0, 1 or 2.
inline constexpr int kColours = 3;

struct RunInput {
  uint32_t tick = 0;
  InputKind kind = InputKind::Step;
  uint8_t colour = 0;  // Select and Step only; 0 for the others

  friend bool operator==(const RunInput&, const RunInput&) = default;
};

struct RunRecord {
  std::vector<RunInput> inputs;
  // The tick the run ended at (its result decided), or the tick the
  // recording stopped at for a run left unfinished.
  uint32_t endTick = 0;

  friend bool operator==(const RunRecord&, const RunRecord&) = default;
};

// What is wrong with a record, its bytes or its replay.
enum class RecordErrorCode : uint8_t {
  Truncated,          // the bytes stop inside an input or before the end mark
  Oversized,          // more bytes than kMaxRecordBytes, or an end beyond kMaxEndTick
  BadMagic,           // not a run record
  UnknownVersion,     // a version this build does not read
  BadVarint,          // a tick gap written in more bytes than it needs, or too large
  InvalidColour,      // a colour outside 0..2
  UnknownInput,       // an input kind this version does not have
  TwoStepsInOneTick,  // a second step in the tick of the last one
  OutOfOrder,         // an input before the one listed ahead of it
  InputAfterEnd,      // an input after the end mark, or after the run had ended
  TickLimit,          // the record runs past the setup's tick limit
  InputRefused,       // the run could not take the input when it came (a step after death, a second continue, ...)
  EndMismatch,        // the run ended at another tick than the record says
};

const char* RecordErrorName(RecordErrorCode code);

struct RecordError {
  RecordErrorCode code = RecordErrorCode::Truncated;
  // Where: the byte offset for a decoding error, the input's position in
  // the record for the others (the input count for an error at the end).
  size_t at = 0;
  // The tick concerned, when there is one.
  uint32_t tick = 0;

  std::string Message() const;
  friend bool operator==(const RecordError&, const RecordError&) = default;
};

// A value or the error that stopped it.
template <class T>
class Expected {
 public:
  Expected(T value) : v_(std::move(value)) {}
  Expected(RecordError error) : v_(error) {}
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  const T& value() const { return std::get<0>(v_); }
  T& value() { return std::get<0>(v_); }
  const T* operator->() const { return &value(); }
  const RecordError& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, RecordError> v_;
};

// Hard limits of the format, whatever any setting says: a record that
// needs more is refused before anything is read.
inline constexpr size_t kMaxRecordBytes = 64 * 1024;
inline constexpr uint32_t kMaxEndTick = 24u * 60u * 60u * 60u;  // one day of game time
inline constexpr uint8_t kRecordVersion = 1;

// Checks what a record must hold whatever the run: ticks in order, at most
// one step a tick, colours in range, no input after the end tick, the end
// within kMaxEndTick. Ok, or the first fault.
Expected<std::monostate> ValidateRecord(const RunRecord& record);

// The byte form; an invalid record (ValidateRecord) is refused, and so is a
// record whose bytes would exceed kMaxRecordBytes.
Expected<std::vector<uint8_t>> EncodeRecord(const RunRecord& record);
Expected<RunRecord> DecodeRecord(std::span<const uint8_t> bytes);

}  // namespace chroma::runcore
