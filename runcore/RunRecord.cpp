/*
 * Turns run records into their compact byte form and back, holding both directions to one set of
 * rules. EncodeRecord passes the record through ValidateRecord first, then writes each input as
 * the gap since the one before it. DecodeRecord adds the gaps up again and makes the same checks
 * as it reads, so a record it returns would also pass ValidateRecord. Nothing is shared between
 * calls: the previous tick and the last step's tick live in locals.
 */
#include "runcore/RunRecord.h"

namespace chroma::runcore {

// The byte form, version 1 (docs/run-record.md):
//   "C" "R" version
//   then one entry per input, then the end mark, each:
//     a head byte  kk cc dddd
//       kk    00 step, 01 select (colour cc), 10 other (cc 00), 11 end (cc 00)
//       dddd  the ticks since the previous entry (0 at the start), 0..14;
//             15: the gap less 15 follows as a varint
//     [varint]  7 bits a byte, lowest first, high bit set on all but the
//               last; at most 4 bytes, never a needless zero byte at the end
//     [kind]    for "other": 0 fever ticket, 1 fever ad, 2 continue coins,
//               3 continue ad, 4 decline
// The end mark is the last byte of the record.
namespace {

constexpr uint8_t kMagic[2] = {'C', 'R'};
constexpr size_t kHeader = 3;
constexpr uint32_t kInlineGap = 15;
constexpr int kMaxVarintBytes = 4;

// These values are the top two bits of every head byte, so renumbering them would change the
// meaning of records already written.
enum Head : uint8_t { kStep = 0, kSelect = 1, kOther = 2, kEnd = 3 };

// Kinds of "other", in their byte order.
constexpr InputKind kOthers[] = {InputKind::FeverTicket, InputKind::FeverAd, InputKind::ContinueCoins,
                                 InputKind::ContinueAd, InputKind::Decline};

bool HasColour(InputKind k) { return k == InputKind::Select || k == InputKind::Step; }

// Writes one head byte and, for a gap of 15 or more, the varint after it. A step of colour 2 after
// 215 ticks gives 0x2F, then 200 as 0xC8 0x01; after 14 ticks it is the single byte 0x2E.
void PutEntry(std::vector<uint8_t>& out, Head head, uint8_t colour, uint32_t gap) {
  const uint32_t inlineGap = gap < kInlineGap ? gap : kInlineGap;
  out.push_back(static_cast<uint8_t>((head << 6) | (colour << 4) | inlineGap));
  if (gap < kInlineGap) return;
  uint32_t v = gap - kInlineGap;
  // The test comes last so that a gap of exactly 15 still writes one byte, 0x00. The decoder
  // expects at least one varint byte after a head with 15 in its low bits.
  do {
    uint8_t b = v & 0x7f;
    v >>= 7;
    if (v) b |= 0x80;
    out.push_back(b);
  } while (v);
}

RecordError Error(RecordErrorCode code, size_t at, uint32_t tick = 0) { return RecordError{code, at, tick}; }

}  // namespace

const char* InputKindName(InputKind kind) {
  switch (kind) {
    case InputKind::Select:
      return "Select";
    case InputKind::Step:
      return "Step";
    case InputKind::FeverTicket:
      return "FeverTicket";
    case InputKind::FeverAd:
      return "FeverAd";
    case InputKind::ContinueCoins:
      return "ContinueCoins";
    case InputKind::ContinueAd:
      return "ContinueAd";
    case InputKind::Decline:
      return "Decline";
  }
  // Reached only by a value outside the enum. With no default case above, compilers can warn when
  // a new kind is left out.
  return "?";
}

const char* RecordErrorName(RecordErrorCode code) {
  switch (code) {
    case RecordErrorCode::Truncated:
      return "Truncated";
    case RecordErrorCode::Oversized:
      return "Oversized";
    case RecordErrorCode::BadMagic:
      return "BadMagic";
    case RecordErrorCode::UnknownVersion:
      return "UnknownVersion";
    case RecordErrorCode::BadVarint:
      return "BadVarint";
    case RecordErrorCode::InvalidColour:
      return "InvalidColour";
    case RecordErrorCode::UnknownInput:
      return "UnknownInput";
    case RecordErrorCode::TwoStepsInOneTick:
      return "TwoStepsInOneTick";
    case RecordErrorCode::OutOfOrder:
      return "OutOfOrder";
    case RecordErrorCode::InputAfterEnd:
      return "InputAfterEnd";
    case RecordErrorCode::TickLimit:
      return "TickLimit";
    case RecordErrorCode::InputRefused:
      return "InputRefused";
    case RecordErrorCode::EndMismatch:
      return "EndMismatch";
  }
  return "?";
}

std::string RecordError::Message() const {
  return std::string(RecordErrorName(code)) + " at " + std::to_string(at) + " (tick " + std::to_string(tick) + ")";
}

Expected<std::monostate> ValidateRecord(const RunRecord& record) {
  // This bound and the check of inputs against endTick keep every gap within four varint bytes,
  // which hold values below 2^28.
  if (record.endTick > kMaxEndTick) return Error(RecordErrorCode::Oversized, record.inputs.size(), record.endTick);
  uint32_t previous = 0;
  // Tick 0 is a real tick, so lastStep alone cannot say that no step has come yet; without this
  // flag a first step at tick 0 would count as a second one.
  bool stepped = false;
  uint32_t lastStep = 0;
  for (size_t i = 0; i < record.inputs.size(); ++i) {
    const RunInput& in = record.inputs[i];
    // Relies on Decline staying the last InputKind. A value past it would otherwise reach
    // EncodeRecord's default branch and be written as an unknown kind.
    if (static_cast<uint8_t>(in.kind) > static_cast<uint8_t>(InputKind::Decline))
      return Error(RecordErrorCode::UnknownInput, i, in.tick);
    // Kinds without a colour must hold 0, because their byte form has no room for another value
    // and it would be lost on the way back.
    if (HasColour(in.kind) ? in.colour >= kColours : in.colour != 0)
      return Error(RecordErrorCode::InvalidColour, i, in.tick);
    // Equal ticks pass: a select and a step may share one, and their place in the list gives their
    // order.
    if (in.tick < previous) return Error(RecordErrorCode::OutOfOrder, i, in.tick);
    if (in.tick > record.endTick) return Error(RecordErrorCode::InputAfterEnd, i, in.tick);
    if (in.kind == InputKind::Step) {
      if (stepped && lastStep == in.tick) return Error(RecordErrorCode::TwoStepsInOneTick, i, in.tick);
      stepped = true;
      lastStep = in.tick;
    }
    previous = in.tick;
  }
  return std::monostate{};
}

Expected<std::vector<uint8_t>> EncodeRecord(const RunRecord& record) {
  // The subtractions below are unsigned and need ticks in order, with the end not before the last
  // input; this check ensures both.
  if (auto valid = ValidateRecord(record); !valid) return valid.error();
  std::vector<uint8_t> out(std::begin(kMagic), std::end(kMagic));
  out.push_back(kRecordVersion);
  // Room for one byte an input and a little over; long gaps and the extra kind bytes may still
  // make the vector grow.
  out.reserve(kHeader + record.inputs.size() + 8);
  uint32_t previous = 0;
  for (const RunInput& in : record.inputs) {
    const uint32_t gap = in.tick - previous;
    switch (in.kind) {
      case InputKind::Step:
        PutEntry(out, kStep, in.colour, gap);
        break;
      case InputKind::Select:
        PutEntry(out, kSelect, in.colour, gap);
        break;
      default:
        PutEntry(out, kOther, 0, gap);
        // Works because the kinds from FeverTicket to Decline stand in InputKind in the same order
        // as in kOthers: ContinueAd is 5, less 2 gives 3, and kOthers[3] is ContinueAd. Change
        // both together.
        out.push_back(static_cast<uint8_t>(static_cast<uint8_t>(in.kind) - static_cast<uint8_t>(InputKind::FeverTicket)));
        break;
    }
    previous = in.tick;
  }
  PutEntry(out, kEnd, 0, record.endTick - previous);
  if (out.size() > kMaxRecordBytes) return Error(RecordErrorCode::Oversized, kMaxRecordBytes, record.endTick);
  return out;
}

Expected<RunRecord> DecodeRecord(std::span<const uint8_t> bytes) {
  if (bytes.size() > kMaxRecordBytes) return Error(RecordErrorCode::Oversized, kMaxRecordBytes);
  // Compares only the bytes present, so a lone "C" or empty input is reported as Truncated and a
  // wrong first byte as BadMagic.
  for (size_t i = 0; i < sizeof kMagic && i < bytes.size(); ++i)
    if (bytes[i] != kMagic[i]) return Error(RecordErrorCode::BadMagic, i);
  if (bytes.size() < kHeader) return Error(RecordErrorCode::Truncated, bytes.size());
  if (bytes[2] != kRecordVersion) return Error(RecordErrorCode::UnknownVersion, 2);

  RunRecord record;
  // At most one input a byte: one allocation, however long the run.
  record.inputs.reserve(bytes.size() - kHeader);
  size_t pos = kHeader;
  uint32_t previous = 0;
  bool stepped = false;
  uint32_t lastStep = 0;
  for (;;) {
    if (pos >= bytes.size()) return Error(RecordErrorCode::Truncated, pos, previous);
    const size_t start = pos;
    const uint8_t head = bytes[pos++];
    const auto kind = static_cast<Head>(head >> 6);
    const auto colour = static_cast<uint8_t>((head >> 4) & 3);
    uint32_t gap = head & 15;
    if (gap == kInlineGap) {
      uint32_t v = 0;
      for (int n = 0;; ++n) {
        // Tested before a fifth byte is read, so the shift below never exceeds 21 and v stays
        // under 2^28.
        if (n == kMaxVarintBytes) return Error(RecordErrorCode::BadVarint, pos);
        if (pos >= bytes.size()) return Error(RecordErrorCode::Truncated, pos, previous);
        const uint8_t b = bytes[pos++];
        // A zero byte after the first adds nothing: 0x85 0x00 would be a second spelling of 5. A
        // zero first byte is valid and means a gap of 15.
        if (n > 0 && b == 0) return Error(RecordErrorCode::BadVarint, pos - 1);
        v |= static_cast<uint32_t>(b & 0x7f) << (7 * n);
        if (!(b & 0x80)) break;
      }
      gap += v;
    }
    // Both at most kMaxEndTick (under 2^23), so the sum cannot wrap.
    const uint32_t tick = previous + gap;
    if (gap > kMaxEndTick || tick > kMaxEndTick) return Error(RecordErrorCode::Oversized, start, tick);

    switch (kind) {
      case kStep:
      case kSelect:
        // Two bits can hold 3, which is no colour.
        if (colour >= kColours) return Error(RecordErrorCode::InvalidColour, start, tick);
        if (kind == kStep) {
          if (stepped && lastStep == tick) return Error(RecordErrorCode::TwoStepsInOneTick, start, tick);
          stepped = true;
          lastStep = tick;
        }
        record.inputs.push_back({tick, kind == kStep ? InputKind::Step : InputKind::Select, colour});
        break;
      case kOther: {
        if (colour != 0) return Error(RecordErrorCode::UnknownInput, start, tick);
        if (pos >= bytes.size()) return Error(RecordErrorCode::Truncated, pos, tick);
        const uint8_t which = bytes[pos++];
        if (which >= std::size(kOthers)) return Error(RecordErrorCode::UnknownInput, pos - 1, tick);
        record.inputs.push_back({tick, kOthers[which], 0});
        break;
      }
      case kEnd:
        if (colour != 0) return Error(RecordErrorCode::UnknownInput, start, tick);
        // The end mark must use up the input, so trailing bytes are an error.
        if (pos != bytes.size()) return Error(RecordErrorCode::InputAfterEnd, pos, tick);
        record.endTick = tick;
        return record;
    }
    previous = tick;
  }
}

}  // namespace chroma::runcore
