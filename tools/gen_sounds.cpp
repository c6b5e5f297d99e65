// Synthesises the game's sound clips as 16-bit PCM WAV files.
//
//   gen_sounds <output folder>
//
// Writes lobby.wav, game.wav (music loops) and the twelve short effects named
// after the sound manager's clip fields. Everything is computed from code:
// oscillators, envelopes, a one-pole filter and seeded noise, so the same
// binary always writes the same bytes.
//
// The two loops are rendered into a ring: a note that rings past the end of
// the loop continues at its start, so the loop point has no seam.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
// Full turn of phase is 2 * kPi; Buffer::Add keeps phase in cycles from 0 to 1 and converts only
// for the sine and the vibrato.
constexpr double kPi = 3.14159265358979323846;

// Equal temperament around note 69 at 440 Hz, twelve steps to the octave: 81 gives 880 Hz and 57
// gives 220 Hz. Fractions are valid, which Lobby uses to detune its pad by 0.06 of a semitone.
double MidiHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// xorshift32: the same noise on every run.
class Noise {
 public:
  // Xorshift maps zero to zero, so a zero seed would give a constant output; it is replaced by 1.
  // From a non-zero state the generator never reaches zero.
  explicit Noise(uint32_t seed) : state_(seed ? seed : 1) {}
  double Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    // The state runs from 1 to 2^32 - 1, so dividing by 2^31 and taking off 1 gives a value just
    // inside -1 to 1, the same range as the other waves.
    return static_cast<double>(state_) / 2147483648.0 - 1.0;
  }

 private:
  uint32_t state_;
};

enum class Wave { Sine, Triangle, Square, Saw, Noise };

// Attack, decay and release are in seconds. Effects set them in this order with brace lists, so
// reordering the fields would change the sounds without a compile error.
struct Envelope {
  double attack = 0.005;
  double decay = 0.1;
  double sustain = 0.0;  // level after the decay
  double release = 0.05;
};

// Envelope level at time t of a note held for `hold` seconds.
double EnvelopeAt(const Envelope& e, double t, double hold) {
  // Level while the note is held: up from 0 to 1 over the attack, down to sustain over the decay,
  // then flat. A zero attack or decay skips its branch, so neither division can be by zero.
  auto held = [&](double x) {
    if (x < e.attack) return x / e.attack;
    x -= e.attack;
    if (x < e.decay) return 1.0 - (1.0 - e.sustain) * (x / e.decay);
    return e.sustain;
  };
  if (t < hold) return held(t);
  double r = t - hold;
  if (r >= e.release) return 0.0;
  // The release starts from the level reached at the end of the hold, not from sustain, so a note
  // cut short in its decay has no jump. Kick has 0.119 s of its 0.12 s decay behind it at that
  // moment and releases from about 0.008.
  return held(hold) * (1.0 - r / e.release);
}

// One voice with its defaults. Effects often fill one in, add it, change a few fields and add it
// again, so a field left alone carries over to the second layer.
struct Note {
  double start = 0;       // seconds
  double hold = 0.1;      // seconds before the release starts
  double hz = 440;        // start frequency
  double hzEnd = 0;       // end frequency (0: same as start); exponential glide over the hold
  Wave wave = Wave::Sine;
  double amp = 0.5;
  Envelope env;
  double duty = 0.5;      // square waves
  double vibratoHz = 0;   // frequency wobble
  double vibratoDepth = 0;  // in semitones
  double lowpassHz = 0;   // 0: no filter
  double lowpassEndHz = 0;  // filter sweep target (0: fixed)
  uint32_t seed = 1;      // noise
};

// A mono mix at kRate into which notes are summed. Levels may pass 1 while mixing because Finish
// scales the result, so the order is Add, then Echo if wanted, then Finish, then Samples.
class Buffer {
 public:
  Buffer(double seconds, bool ring) : samples_(static_cast<size_t>(seconds * kRate), 0.0), ring_(ring) {}

  // Renders the note sample by sample and sums it into the mix. It runs for the hold plus the
  // release, so a Note's hold alone doesn't give its length. The glide divides by hz, so hz must
  // be above zero, even for noise, where the default of 440 serves.
  void Add(const Note& n) {
    const double length = n.hold + n.env.release;
    const auto count = static_cast<size_t>(length * kRate);
    const auto first = static_cast<int64_t>(std::llround(n.start * kRate));
    // A generator per call makes the noise depend on the seed alone. Hat relies on this to render
    // the same noise twice.
    Noise noise(n.seed);
    double phase = 0, filtered = 0;
    const double hzEnd = n.hzEnd > 0 ? n.hzEnd : n.hz;
    for (size_t i = 0; i < count; ++i) {
      double t = static_cast<double>(i) / kRate;
      // Capped at 1, so pitch and filter stay at their end values through the release.
      double progress = n.hold > 0 ? std::min(t / n.hold, 1.0) : 1.0;
      // Equal times give equal musical intervals: a kick from 150 to 45 Hz is at about 82 Hz
      // halfway, not 97.5.
      double hz = n.hz * std::pow(hzEnd / n.hz, progress);
      if (n.vibratoDepth > 0) hz *= std::pow(2.0, n.vibratoDepth * std::sin(2 * kPi * n.vibratoHz * t) / 12.0);
      // Phase is accumulated rather than computed from t * hz, because with a moving frequency
      // that product would jump and distort the pitch. Dropping the whole cycles keeps it in the
      // range the wave formulas expect.
      phase += hz / kRate;
      phase -= std::floor(phase);
      double v = 0;
      switch (n.wave) {
        case Wave::Sine: v = std::sin(2 * kPi * phase); break;
        case Wave::Triangle: v = 4 * std::fabs(phase - 0.5) - 1; break;
        case Wave::Square: v = phase < n.duty ? 1.0 : -1.0; break;
        case Wave::Saw: v = 2 * phase - 1; break;
        case Wave::Noise: v = noise.Next(); break;
      }
      if (n.lowpassHz > 0) {
        double cutoff = n.lowpassEndHz > 0 ? n.lowpassHz * std::pow(n.lowpassEndHz / n.lowpassHz, progress) : n.lowpassHz;
        // Coefficient of the one-pole filter, worked out for each sample because the cutoff may
        // sweep. At 3000 Hz it is about 0.35: each sample moves the output 35 percent of the way
        // to the input. A higher cutoff brings it nearer 1, which passes more of the treble.
        double a = 1.0 - std::exp(-2 * kPi * cutoff / kRate);
        filtered += a * (v - filtered);
        v = filtered;
      }
      Put(first + static_cast<int64_t>(i), v * n.amp * EnvelopeAt(n.env, t, n.hold));
    }
  }

  // A feedback echo: wet[t + d] = mix * dry[t] + feedback * wet[t]. For a
  // loop the echo runs around the ring; the second pass carries the tail from
  // the end across the loop point.
  void Echo(double delaySeconds, double feedback, double mix) {
    // The wrap below subtracts the size once, so in a ring the delay must be shorter than the
    // loop.
    const auto d = static_cast<size_t>(delaySeconds * kRate);
    std::vector<double> wet(samples_.size(), 0.0);
    const int passes = ring_ ? 2 : 1;
    for (int p = 0; p < passes; ++p) {
      for (size_t i = 0; i < samples_.size(); ++i) {
        size_t j = i + d;
        if (j >= samples_.size()) {
          if (!ring_) continue;
          j -= samples_.size();
        }
        // Since j lies ahead of i until the wrap, wet[i] already holds the earlier echoes when it
        // is read. The value is assigned, not added, so the second pass replaces the first instead
        // of doubling it. With mix 0.3 and feedback 0.35 the repeats are 0.3, 0.105 and about
        // 0.037 of the dry sound.
        wet[j] = samples_[i] * mix + wet[i] * feedback;
      }
    }
    // The dry samples are left alone until the wet ones are complete; adding earlier would feed
    // the echo back into its own input.
    for (size_t i = 0; i < samples_.size(); ++i) samples_[i] += wet[i];
  }

  // Peak-normalises to `peak` (of full scale) and, for effects, fades the
  // last milliseconds so nothing clicks.
  void Finish(double peak) {
    double max = 0;
    for (double s : samples_) max = std::max(max, std::fabs(s));
    // A silent buffer has no peak to scale by and stays silent.
    if (max > 0) {
      for (double& s : samples_) s *= peak / max;
    }
    // A ring is left unfaded, since a fade at its end would be heard as a dip at each loop point.
    if (!ring_) {
      const size_t fade = std::min<size_t>(samples_.size(), kRate / 200);
      // Counts back from the last sample, which is multiplied by 0. The fade covers 220 samples,
      // about 5 ms, or the whole buffer if that is shorter.
      for (size_t i = 0; i < fade; ++i) samples_[samples_.size() - 1 - i] *= static_cast<double>(i) / fade;
    }
  }

  const std::vector<double>& Samples() const { return samples_; }

 private:
  void Put(int64_t index, double value) {
    const auto size = static_cast<int64_t>(samples_.size());
    if (ring_) {
      // The remainder keeps the sign of the index in C++, so a negative one needs the size added:
      // with size 100, -5 stays -5 and becomes 95. The remainder also handles notes longer than
      // the loop.
      index %= size;
      if (index < 0) index += size;
    } else if (index < 0 || index >= size) {
      // In an effect, whatever falls outside the buffer is dropped, so its length has to cover the
      // last release.
      return;
    }
    samples_[static_cast<size_t>(index)] += value;
  }

  std::vector<double> samples_;
  bool ring_;
};

// Writes the 44-byte header and then the samples. WAV is little-endian, so the helpers send the
// low byte first whatever the byte order of the machine.
bool WriteWav(const std::filesystem::path& path, const std::vector<double>& samples) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  auto u16 = [&](uint16_t v) {
    out.put(static_cast<char>(v & 0xff));
    out.put(static_cast<char>(v >> 8));
  };
  const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
  out.write("RIFF", 4);
  // The RIFF size excludes the first 8 bytes of the file: 4 for WAVE, 24 for the fmt chunk with
  // its header and 8 for the data header make 36.
  u32(36 + dataBytes);
  out.write("WAVEfmt ", 8);
  u32(16);                // fmt chunk size
  u16(1);                 // PCM
  u16(1);                 // mono
  u32(kRate);             // sample rate
  u32(kRate * 2);         // byte rate
  u16(2);                 // block align
  u16(16);                // bits per sample
  out.write("data", 4);
  u32(dataBytes);
  for (double s : samples) {
    // Clamping comes first because a value past full scale would wrap to the opposite sign in 16
    // bits. Scaling by 32767 keeps both 1 and -1 in range.
    double clamped = std::clamp(s, -1.0, 1.0);
    u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(clamped * 32767.0))));
  }
  return static_cast<bool>(out);
}

// ---- drums --------------------------------------------------------------------

void Kick(Buffer& b, double t, double amp) {
  Note n;
  n.start = t;
  n.hold = 0.12;
  n.hz = 150;
  n.hzEnd = 45;
  n.amp = amp;
  n.env = {0.001, 0.12, 0.0, 0.08};
  b.Add(n);
}

// A short falling triangle gives the drum its body and filtered noise the rattle. The seed is a
// parameter so that repeated hits can differ.
void Snare(Buffer& b, double t, double amp, uint32_t seed) {
  Note body;
  body.start = t;
  body.hold = 0.05;
  body.hz = 200;
  body.hzEnd = 160;
  body.wave = Wave::Triangle;
  body.amp = amp * 0.5;
  body.env = {0.001, 0.06, 0.0, 0.03};
  b.Add(body);
  Note rattle;
  rattle.start = t;
  rattle.hold = 0.1;
  rattle.wave = Wave::Noise;
  rattle.amp = amp * 0.6;
  rattle.env = {0.001, 0.12, 0.0, 0.05};
  rattle.lowpassHz = 6000;
  rattle.seed = seed;
  b.Add(rattle);
}

void Hat(Buffer& b, double t, double amp, uint32_t seed) {
  // Noise minus its low-passed self leaves the hiss.
  Note hiss;
  hiss.start = t;
  hiss.hold = 0.02;
  hiss.wave = Wave::Noise;
  hiss.amp = amp;
  hiss.env = {0.001, 0.03, 0.0, 0.02};
  hiss.seed = seed;
  b.Add(hiss);
  // The copy keeps the seed, so its noise matches the first layer sample for sample. With negative
  // amplitude and the filter on, adding it takes away what lies below about 3000 Hz; another seed
  // would only add more noise.
  Note low = hiss;
  low.amp = -amp;
  low.lowpassHz = 3000;
  b.Add(low);
}

// ---- effects ------------------------------------------------------------------

Buffer Tile() {
  Buffer b(0.12, false);
  Note n;
  n.hold = 0.03;
  n.hz = 880;
  n.hzEnd = 1320;
  n.wave = Wave::Square;
  n.duty = 0.25;
  n.amp = 0.4;
  n.env = {0.002, 0.05, 0.0, 0.04};
  n.lowpassHz = 5000;
  b.Add(n);
  // The second layer reuses the timing and envelope and doubles both frequencies, a sine one
  // octave up. The filter has to be switched off again, as it carries over from the first layer.
  n.wave = Wave::Sine;
  n.hz = 1760;
  n.hzEnd = 2640;
  n.amp = 0.25;
  n.lowpassHz = 0;
  b.Add(n);
  b.Finish(0.8);
  return b;
}

Buffer Coin() {
  Buffer b(0.45, false);
  const double notes[] = {83, 88};  // B5 then E6
  const double starts[] = {0.0, 0.07};
  // The first note is held until the second starts and lets go in 10 ms. The second rings for 0.25
  // s and ends at 0.44 s, just inside the 0.45 s buffer.
  const double holds[] = {0.07, 0.12};
  for (int i = 0; i < 2; ++i) {
    Note n;
    n.start = starts[i];
    n.hold = holds[i];
    n.hz = MidiHz(notes[i]);
    n.wave = Wave::Square;
    n.duty = 0.25;
    n.amp = 0.3;
    n.env = {0.002, 0.05, 0.6, i == 1 ? 0.25 : 0.01};
    n.lowpassHz = 7000;
    b.Add(n);
    n.wave = Wave::Sine;
    n.amp = 0.3;
    n.lowpassHz = 0;
    b.Add(n);
  }
  b.Finish(0.8);
  return b;
}

Buffer Fever() {
  Buffer b(0.2, false);
  const double notes[] = {91, 98};  // G6, D7
  for (int i = 0; i < 2; ++i) {
    Note n;
    // The second note starts 35 ms after the first, 5 ms after its hold ends, so it sounds over
    // the first one's release.
    n.start = i * 0.035;
    n.hold = 0.03;
    n.hz = MidiHz(notes[i]);
    n.wave = Wave::Triangle;
    n.amp = 0.5;
    n.env = {0.001, 0.04, 0.2, 0.08};
    b.Add(n);
  }
  Note click;
  click.hold = 0.004;
  click.wave = Wave::Noise;
  click.amp = 0.3;
  click.env = {0.0005, 0.004, 0.0, 0.004};
  click.seed = 11;
  b.Add(click);
  b.Finish(0.75);
  return b;
}

Buffer FeverStart() {
  Buffer b(1.5, false);
  Note riser;
  riser.hold = 0.9;
  riser.hz = 220;
  riser.hzEnd = 1760;
  riser.wave = Wave::Saw;
  riser.amp = 0.35;
  // With sustain at 1 the decay is flat: the riser swells for 0.6 s and stays at full level until
  // 0.9 s, when the burst starts. Moving either time means moving the chord and the kick too.
  riser.env = {0.6, 0.3, 1.0, 0.05};
  riser.lowpassHz = 600;
  riser.lowpassEndHz = 8000;
  b.Add(riser);
  // Copies the timing and the filter sweep, so the noise opens up along with the tone. Its pitch
  // fields have no effect on noise.
  Note air = riser;
  air.wave = Wave::Noise;
  air.amp = 0.25;
  air.seed = 7;
  b.Add(air);
  // The burst: a bright C major chord when the riser tops out.
  for (double note : {72.0, 76.0, 79.0, 84.0}) {
    Note n;
    n.start = 0.9;
    n.hold = 0.15;
    n.hz = MidiHz(note);
    n.wave = Wave::Square;
    n.duty = 0.3;
    n.amp = 0.18;
    n.env = {0.003, 0.2, 0.3, 0.4};
    n.lowpassHz = 6000;
    b.Add(n);
  }
  Kick(b, 0.9, 0.6);
  b.Finish(0.85);
  return b;
}

Buffer Intro() {
  Buffer b(0.9, false);
  Note whoosh;
  whoosh.hold = 0.45;
  whoosh.wave = Wave::Noise;
  whoosh.amp = 0.8;
  // Attack and decay add up to the hold of 0.45 s, so the release starts right at the sustain
  // level of 0.7.
  whoosh.env = {0.35, 0.1, 0.7, 0.4};
  whoosh.lowpassHz = 300;
  whoosh.lowpassEndHz = 5000;
  whoosh.seed = 3;
  b.Add(whoosh);
  Note tone;
  tone.start = 0.3;
  tone.hold = 0.2;
  tone.hz = MidiHz(79);
  tone.wave = Wave::Sine;
  tone.amp = 0.25;
  tone.env = {0.05, 0.1, 0.5, 0.3};
  b.Add(tone);
  b.Finish(0.8);
  return b;
}

Buffer UIChange() {
  Buffer b(0.55, false);
  Note swoosh;
  swoosh.hold = 0.3;
  swoosh.wave = Wave::Noise;
  swoosh.amp = 0.7;
  swoosh.env = {0.12, 0.1, 0.5, 0.2};
  swoosh.lowpassHz = 4000;
  // The filter closes from 4000 to 400 Hz as the glide falls, the reverse of the opening sweep in
  // Intro.
  swoosh.lowpassEndHz = 400;
  swoosh.seed = 5;
  b.Add(swoosh);
  Note glide;
  glide.hold = 0.35;
  glide.hz = 600;
  glide.hzEnd = 200;
  glide.wave = Wave::Sine;
  glide.amp = 0.3;
  glide.env = {0.02, 0.2, 0.3, 0.15};
  b.Add(glide);
  b.Finish(0.75);
  return b;
}

// A sine with a quieter triangle an octave above it, both gliding from one frequency to the other.
// Rising values are used for a popup opening and falling ones for closing, so only the direction
// and range differ.
Buffer Pop(double from, double to) {
  Buffer b(0.18, false);
  Note n;
  n.hold = 0.08;
  n.hz = from;
  n.hzEnd = to;
  n.wave = Wave::Sine;
  n.amp = 0.6;
  n.env = {0.003, 0.08, 0.2, 0.08};
  b.Add(n);
  n.wave = Wave::Triangle;
  n.hz = from * 2;
  n.hzEnd = to * 2;
  n.amp = 0.15;
  b.Add(n);
  b.Finish(0.75);
  return b;
}

Buffer Congratulations() {
  Buffer b(2.0, false);
  const double arp[] = {72, 76, 79, 84, 88, 91};
  for (int i = 0; i < 6; ++i) {
    Note n;
    n.start = i * 0.07;
    n.hold = 0.06;
    n.hz = MidiHz(arp[i]);
    n.wave = Wave::Square;
    n.duty = 0.25;
    n.amp = 0.22;
    n.env = {0.002, 0.06, 0.4, 0.12};
    n.lowpassHz = 6000;
    b.Add(n);
  }
  for (double note : {60.0, 64.0, 67.0, 72.0, 76.0}) {
    Note n;
    // The chord enters at 0.45 s, while the last arpeggio note, started at 0.35 s, is still
    // ringing until 0.53 s. It ends at 1.85 s, inside the 2 s buffer.
    n.start = 0.45;
    n.hold = 0.8;
    n.hz = MidiHz(note);
    n.wave = Wave::Triangle;
    n.amp = 0.2;
    n.env = {0.01, 0.3, 0.6, 0.6};
    n.vibratoHz = 5;
    n.vibratoDepth = 0.08;
    b.Add(n);
  }
  b.Finish(0.85);
  return b;
}

Buffer Dead() {
  Buffer b(0.8, false);
  // Two squares 6.5 Hz apart beat against each other, which makes the sound rough. Both fall to 60
  // percent of their pitch, so the beating slows to about 3.9 Hz.
  for (double hz : {110.0, 116.5}) {
    Note n;
    n.hold = 0.5;
    n.hz = hz;
    n.hzEnd = hz * 0.6;
    n.wave = Wave::Square;
    n.amp = 0.3;
    n.env = {0.005, 0.1, 0.7, 0.2};
    n.vibratoHz = 12;
    n.vibratoDepth = 0.4;
    n.lowpassHz = 2500;
    n.lowpassEndHz = 600;
    b.Add(n);
  }
  Note crunch;
  crunch.hold = 0.08;
  crunch.wave = Wave::Noise;
  crunch.amp = 0.4;
  crunch.env = {0.001, 0.1, 0.0, 0.05};
  crunch.lowpassHz = 3000;
  crunch.seed = 13;
  b.Add(crunch);
  b.Finish(0.85);
  return b;
}

// A bell: a few inharmonic sine partials, the higher ones dying sooner.
void Bell(Buffer& b, double t, double note, double amp) {
  // The three arrays are read in parallel, one entry per partial. The highest note used, 100, has
  // its top partial near 14.2 kHz, below the 22.05 kHz limit of the sample rate; much higher notes
  // would fold back as false tones.
  const double ratios[] = {1.0, 2.76, 5.4};
  const double levels[] = {1.0, 0.45, 0.2};
  const double lengths[] = {0.9, 0.5, 0.25};
  for (int i = 0; i < 3; ++i) {
    Note n;
    n.start = t;
    n.hold = 0.002;
    n.hz = MidiHz(note) * ratios[i];
    n.amp = amp * levels[i];
    // The hold equals the attack and the decay is zero, so the release starts from full level. The
    // release time is therefore the whole length of the ring.
    n.env = {0.002, 0.0, 1.0, lengths[i]};
    b.Add(n);
  }
}

Buffer Daily() {
  Buffer b(1.4, false);
  Bell(b, 0.0, 88, 0.4);   // E6
  Bell(b, 0.12, 92, 0.35);  // G#6
  Bell(b, 0.24, 95, 0.35);  // B6
  Bell(b, 0.36, 100, 0.3);  // E7
  b.Finish(0.8);
  return b;
}

Buffer FeverItem() {
  Buffer b(0.9, false);
  const double notes[] = {79, 83, 86, 91, 95, 98, 103, 107};
  // Starts are 40 ms apart but each note lasts 230 ms, so up to six overlap and the run blurs into
  // a shimmer.
  for (int i = 0; i < 8; ++i) {
    Note n;
    n.start = i * 0.04;
    n.hold = 0.03;
    n.hz = MidiHz(notes[i]);
    n.wave = Wave::Triangle;
    n.amp = 0.3;
    n.env = {0.001, 0.05, 0.3, 0.2};
    b.Add(n);
  }
  Note shimmer;
  shimmer.start = 0.1;
  shimmer.hold = 0.3;
  shimmer.wave = Wave::Noise;
  shimmer.amp = 0.12;
  shimmer.env = {0.1, 0.1, 0.6, 0.3};
  shimmer.lowpassHz = 9000;
  shimmer.seed = 17;
  b.Add(shimmer);
  b.Finish(0.8);
  return b;
}

// ---- music --------------------------------------------------------------------

// Calm lobby loop: 84 BPM, four bars of Fmaj7 - Em7 - Dm7 - Cmaj7, soft pad,
// a plucked arpeggio with an echo and a gentle kick.
Buffer Lobby() {
  const double beat = 60.0 / 84.0;
  const double bar = beat * 4;
  // The ring is exactly as long as the music, 16 beats or about 11.43 s. Any other length would
  // break the rhythm at the loop point.
  Buffer b(bar * 4, true);
  const double chords[4][4] = {{53, 57, 60, 64}, {52, 55, 59, 62}, {50, 53, 57, 60}, {48, 52, 55, 59}};
  // Indexes into the current chord, so the same up-and-down figure fits all four.
  const int pattern[8] = {0, 1, 2, 3, 2, 1, 3, 1};
  for (int c = 0; c < 4; ++c) {
    const double t0 = c * bar;
    for (double note : chords[c]) {
      // Two copies 0.12 of a semitone apart drift slowly against each other, about 1.2 times a
      // second on the lowest F, which widens the pad.
      for (double detune : {-0.06, 0.06}) {
        Note pad;
        pad.start = t0;
        pad.hold = bar - 0.2;
        pad.hz = MidiHz(note + detune);
        pad.wave = Wave::Saw;
        pad.amp = 0.06;
        // The pad rings 0.7 s past its bar, overlapping the 0.6 s attack of the next so the chords
        // crossfade. The last bar does the same across the loop point through the ring.
        pad.env = {0.6, 0.5, 0.8, 0.9};
        pad.lowpassHz = 900;
        b.Add(pad);
      }
    }
    Note bass;
    bass.start = t0;
    bass.hold = bar * 0.9;
    bass.hz = MidiHz(chords[c][0] - 12);
    bass.wave = Wave::Triangle;
    bass.amp = 0.22;
    bass.env = {0.02, 0.8, 0.5, 0.4};
    b.Add(bass);
    for (int s = 0; s < 8; ++s) {
      Note pluck;
      pluck.start = t0 + s * beat / 2;
      pluck.hold = 0.02;
      pluck.hz = MidiHz(chords[c][pattern[s]] + 12);
      pluck.wave = Wave::Sine;
      pluck.amp = 0.16;
      pluck.env = {0.003, 0.25, 0.0, 0.35};
      b.Add(pluck);
    }
    Kick(b, t0, 0.25);
    Kick(b, t0 + 2 * beat, 0.18);
  }
  // Three quarters of a beat puts the repeats between the plucks, which are half a beat apart.
  // Echo comes before Finish so that the peak is measured with the echoes included.
  b.Echo(beat * 0.75, 0.35, 0.3);
  b.Finish(0.7);
  return b;
}

// Upbeat run loop: 128 BPM, eight bars of Am - F - C - G, four-on-the-floor
// drums, an eighth-note bass, chord stabs and a square-wave lead.
Buffer Game() {
  const double beat = 60.0 / 128.0;
  const double bar = beat * 4;
  // Eight bars at this tempo are exactly 15 s, or 661500 samples.
  Buffer b(bar * 8, true);
  const double roots[4] = {45, 41, 48, 43};  // A2 F2 C3 G2
  const double chords[4][3] = {{69, 72, 76}, {65, 69, 72}, {67, 72, 76}, {67, 71, 74}};
  // Lead phrase, one entry per eighth note across two bars (-1: rest).
  const double phraseA[16] = {76, -1, 79, 76, 74, -1, 72, 74, 76, -1, 72, -1, 69, -1, -1, -1};
  const double phraseB[16] = {72, -1, 74, 76, 79, -1, 76, 74, 79, -1, 81, 79, 74, -1, 71, -1};
  // Grows with each snare and hat, so the drum hits have different noise while the whole loop
  // stays repeatable.
  uint32_t seed = 100;
  for (int barIndex = 0; barIndex < 8; ++barIndex) {
    const double t0 = barIndex * bar;
    const int chord = barIndex % 4;
    for (int q = 0; q < 4; ++q) {
      Kick(b, t0 + q * beat, 0.55);
      if (q == 1 || q == 3) Snare(b, t0 + q * beat, 0.4, seed++);
    }
    for (int e = 0; e < 8; ++e) {
      // Odd steps give a loud hat on the off-beat. Even steps are moved a quarter beat later and
      // are quieter, so no hat lands on the beat, where the kick is.
      Hat(b, t0 + e * beat / 2 + (e % 2 ? 0.0 : beat / 4), e % 2 ? 0.18 : 0.1, seed++);
      Note bass;
      bass.start = t0 + e * beat / 2;
      // Hold and release together last about 0.19 s of a 0.23 s step, which leaves a gap between
      // bass notes.
      bass.hold = beat / 2 * 0.7;
      // The fourth and eighth notes of the bar jump up an octave.
      bass.hz = MidiHz(roots[chord] + (e % 4 == 3 ? 12 : 0));
      bass.wave = Wave::Saw;
      bass.amp = 0.28;
      bass.env = {0.003, 0.1, 0.6, 0.03};
      bass.lowpassHz = 700;
      b.Add(bass);
    }
    for (double stabAt : {beat * 0.5, beat * 2.5}) {
      for (double note : chords[chord]) {
        Note stab;
        stab.start = t0 + stabAt;
        stab.hold = 0.08;
        stab.hz = MidiHz(note);
        stab.wave = Wave::Square;
        stab.duty = 0.4;
        stab.amp = 0.06;
        stab.env = {0.003, 0.1, 0.3, 0.08};
        stab.lowpassHz = 3000;
        b.Add(stab);
      }
    }
    // Bars 0 and 1 play phrase A, bars 2 and 3 phrase B, and bars 4 to 7 repeat this an octave
    // higher. Within a phrase the odd bar reads the second half: bar 3, step 2 is phraseB[10],
    // note 81.
    const double* phrase = (barIndex / 2) % 2 == 0 ? phraseA : phraseB;
    for (int e = 0; e < 8; ++e) {
      double note = phrase[(barIndex % 2) * 8 + e];
      // Rests must be skipped before the conversion, since MidiHz would turn -1 into a real tone
      // of about 8 Hz.
      if (note < 0) continue;
      Note lead;
      lead.start = t0 + e * beat / 2;
      lead.hold = beat / 2 * 0.8;
      lead.hz = MidiHz(note + (barIndex >= 4 ? 12 : 0));
      lead.wave = Wave::Square;
      lead.duty = 0.25;
      lead.amp = 0.1;
      lead.env = {0.005, 0.1, 0.6, 0.06};
      lead.vibratoHz = 6;
      lead.vibratoDepth = 0.1;
      lead.lowpassHz = 5000;
      b.Add(lead);
    }
  }
  b.Echo(beat * 0.75, 0.25, 0.15);
  b.Finish(0.8);
  return b;
}

// Name is the file name without its extension, and make renders the clip when called.
struct Clip {
  const char* name;
  std::function<Buffer()> make;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code ec;
  // The error code overload reports failure without throwing, and a folder that already exists is
  // no error.
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "gen_sounds: cannot create %s: %s\n", folder.c_str(), ec.message().c_str());
    return 1;
  }
  const std::vector<Clip> clips = {
      {"lobby", Lobby},
      {"game", Game},
      {"tile", Tile},
      {"coin", Coin},
      {"feverStart", FeverStart},
      {"fever", Fever},
      {"intro", Intro},
      {"uiChange", UIChange},
      {"popupOn", [] { return Pop(420, 900); }},
      {"popupClose", [] { return Pop(900, 350); }},
      {"congratulations", Congratulations},
      {"dead", Dead},
      {"daily", Daily},
      {"feverItem", FeverItem},
  };
  // Clips are rendered and written one at a time, so only one is in memory. The first failure
  // stops the run and leaves the files already written.
  for (const auto& clip : clips) {
    const auto path = folder / (std::string(clip.name) + ".wav");
    if (!WriteWav(path, clip.make().Samples())) {
      std::fprintf(stderr, "gen_sounds: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
