#include "PointSourceTables.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <memory>
#include <utility>

#include "ValueStream.h"

namespace dbsf {
namespace {

constexpr int kPerRing = kGridCount + 1;
constexpr int kPerBlock = kRingCount * kPerRing;

std::string Number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// "FSD 50 cm, rings 1 to 300, value 8 of 32 (35 keV)": where a ring sum of a block stands.
std::string SumPlace(double fsd_cm, int k, double energy_keV) {
  return "FSD " + Number(fsd_cm) + " cm, rings 1 to 300, value " + std::to_string(k + 1) + " of " +
         std::to_string(kGridCount + 1) + " (" + detail::ValueStream::Number(energy_keV) + " keV)";
}

double RingSum(const RingArray& rings) {
  double sum = 1.0;
  for (int r = 1; r <= kRingCount; ++r) sum += rings[r];
  return sum;
}

void SumRings(const RingTable& table, GridArray& sums) {
  sums[0] = 0;
  for (int k = 1; k <= kGridCount; ++k) sums[k] = RingSum(table[k]);
}

bool WholeCount(double count) { return count == std::floor(count) && count >= 1 && count <= kMaxPointSourceDistances; }

// The file value by value (ValueStream): every check but those across distances, with the message
// of the first failure.
Status ReadValuesInOrder(const std::string& path, PointSourceValues& read) {
  detail::ValueStream in(path);
  if (Status s = in.Open(); !s.ok()) return s;
  if (!in.SkipLine()) return in.Fail("the file ends early: no end to the header line, the distance count is missing");
  double count = 0;
  if (Status s = in.Read("distance list", 1, 1, 1, count); !s.ok()) return s;
  if (!WholeCount(count)) {
    return in.Fail("distance list, value 1: the count of source distances " + Number(count) +
                   " is not a whole number from 1 to " + std::to_string(kMaxPointSourceDistances));
  }
  const int M = static_cast<int>(count);
  std::vector<double>& fsdList = read.tables.Fsd_cm;
  fsdList.resize(M);
  read.tables.DiffBsfAt.resize(M);
  read.ringSums.resize(M);
  for (int m = 0; m < M; ++m) {
    double& fsd = fsdList[m];
    if (Status s = in.Read("distance list", 1, m + 2, M + 1, fsd); !s.ok()) return s;
    if (!(fsd > 0)) return in.Fail("distance list, value " + std::to_string(m + 2) + ": the distance " + Number(fsd) + " cm is not above 0");
    if (m > 0 && !(fsd > fsdList[m - 1])) {
      return in.Fail("distance list, value " + std::to_string(m + 2) + ": the distance " + Number(fsd) +
                     " cm does not exceed the one before it, " + Number(fsdList[m - 1]) + " cm");
    }
  }
  GridArray gridEnergy{};
  BuildGridEnergy(gridEnergy);
  std::string valueNames[kGridCount + 1];
  for (int k = 1; k <= kGridCount; ++k)
    valueNames[k] = "divergent-beam dBSF at " + detail::ValueStream::Number(gridEnergy[k]) + " keV";
  for (int m = 0; m < M; ++m) {
    const std::string where = "FSD " + Number(fsdList[m]) + " cm, ring";
    RingTable& table = read.tables.DiffBsfAt[m];
    for (int r = 1; r <= kRingCount; ++r) {
      double ring = 0;
      // A shifted or truncated block would give every ring another ring's value.
      if (Status s = in.ReadCoordinate(where.c_str(), r, kPerRing, "ring number", r, kRingNumberTolerance, "", ring);
          !s.ok()) {
        return s;
      }
      for (int k = 1; k <= kGridCount; ++k) {
        if (Status s = in.ReadNonNegative(where.c_str(), r, k + 1, kPerRing, valueNames[k].c_str(), table[k][r]);
            !s.ok()) {
          return s;
        }
      }
    }
    // The same physical bound as the parallel table's: the BSF of the largest field stays in range.
    SumRings(table, read.ringSums[m]);
    for (int k = 1; k <= kGridCount; ++k) {
      const double sum = read.ringSums[m][k];
      if (!RingSumPossible(gridEnergy[k], sum)) {
        return in.Fail(SumPlace(fsdList[m], k, gridEnergy[k]) + ": the ring sum 1 + sum of the divergent-beam dBSF is " +
                       detail::ValueStream::Number(sum) + ", " + RingSumExpectation(gridEnergy[k]));
      }
    }
  }
  // An extra block, or values the count does not cover, would be a table of other distances.
  bool tooLong = false;
  if (const std::string_view extra = in.NextToken(tooLong); !extra.empty()) {
    return in.Fail("after the last distance block (FSD " + Number(fsdList[M - 1]) + " cm, ring 300): \"" +
                   EscapedText(extra) + "\" follows where the file must end (only blanks may follow; is the count " +
                   std::to_string(M) + " of distances right?)");
  }
  return {};
}

// ---- The same file read in pieces, each on a thread of its own ----
//
// Only a file whose every token is a number, read to the same double as the reader in order reads
// it, and whose values pass every check is taken this way; on anything else the file is read again
// in order, and that reader gives the message. So this path changes no message and no bit: it only
// decides sooner, on several cores, that a good file is good.
//
// The file is cut at byte offsets; piece i holds the tokens that begin after cut i - 1, up to and
// including cut i (piece 0 from the start, with the header and the distance list). Each piece reads
// its own bytes and its tokens into values; once every piece's count is known, each piece's values
// go to their places and are checked there, and the ring sums of the distances whose blocks lie
// whole in it are taken on the way; then those of the blocks that two pieces share. Every step is
// a unit of work that any thread takes in order, the caller's too, so a thread that starts late
// finds the work done by the others and costs nothing but its start.

// A file larger than this is read in order, a chunk at a time: the shipped one is about 1 MB, and
// the largest good one (16 distances of 9,600 values of up to 256 characters) under 40 MB.
constexpr std::size_t kMaxPiecewiseFileBytes = 64u << 20;

// Below this many bytes a piece of its own costs more in starting its thread than it saves.
constexpr std::size_t kMinPieceBytes = 64 * 1024;

// The value of a token, read as the reader in order reads it: a usual number in one pass, any
// other token by ParseDataToken. False when it is not a number.
bool TokenValue(std::string_view token, double& value) {
  const char* const end = token.data() + token.size();
  if (detail::ReadUsualNumber(token.data(), end, value) == end) return true;
  const std::optional<double> number = ParseDataToken(token);
  if (!number) return false;
  value = *number;
  return true;
}

// The tokens of one piece of a file, read a small buffer at a time: those that begin after byte
// `from` up to and including byte `to` (the first piece: from the start, after the header line).
// A small buffer on the reading thread's stack: fresh memory costs more than the second read of
// the same bytes from the system's cache.
class PieceTokens {
 public:
  PieceTokens(int fd, std::size_t size, std::size_t from, std::size_t to, bool first)
      : m_fd(fd), m_size(size), m_to(to), m_first(first), m_base(first ? 0 : from) {}

  // Past the header line (the first piece) or the rest of the token that began at or before
  // `from` (the others, whose piece before holds it). False on a read that fails or ends early, or
  // a header line without an end.
  bool Start() {
    if (!Fill()) return false;
    for (;;) {
      if (m_first) {
        char* const lineEnd = std::find_if(m_pos, m_end, [](char c) { return c == '\n' || c == '\r'; });
        if (lineEnd != m_end) {
          m_pos = lineEnd + 1;
          if (*lineEnd == '\r') {
            if (m_pos == m_end && !AtFileEnd() && !Fill()) return false;
            if (m_pos != m_end && *m_pos == '\n') ++m_pos;
          }
          return true;
        }
      } else {
        m_pos = std::find_if(m_pos, m_end, detail::IsSeparatorByte);
        if (m_pos != m_end) return true;
      }
      if (AtFileEnd()) return !m_first;
      m_pos = m_end;
      if (!Fill()) return false;
    }
  }

  // The next token in `token`, empty at the piece's end. False on a read that fails or ends
  // early, or a token longer than detail::kMaxTokenLength (which is no number).
  bool Next(std::string_view& token) {
    for (;;) {
      while (m_pos != m_end && detail::IsSeparatorByte(*m_pos)) ++m_pos;
      if (m_pos == m_end) {
        if (AtFileEnd()) break;
        if (!Fill()) return false;
        continue;
      }
      if (m_base + static_cast<std::size_t>(m_pos - m_buffer) > m_to) break;
      char* const stop = std::find_if(m_pos, m_end, detail::IsSeparatorByte);
      if (static_cast<std::size_t>(stop - m_pos) > detail::kMaxTokenLength) return false;
      if (stop == m_end && !AtFileEnd()) {
        if (!Fill()) return false;
        continue;
      }
      token = std::string_view(m_pos, static_cast<std::size_t>(stop - m_pos));
      m_pos = stop;
      return true;
    }
    token = {};
    return true;
  }

  // The next token's value (TokenValue) in `value`, or `done` at the piece's end. A usual number
  // that lies whole in the buffer is read where it stands, in one pass. False as Next.
  bool NextValue(double& value, bool& done) {
    done = false;
    while (m_pos != m_end && detail::IsSeparatorByte(*m_pos)) ++m_pos;
    if (m_pos != m_end && m_base + static_cast<std::size_t>(m_pos - m_buffer) <= m_to) {
      const char* const stop = detail::ReadUsualNumber(m_pos, m_end, value);
      if (stop != nullptr && stop != m_end && detail::IsSeparatorByte(*stop)) {
        m_pos = const_cast<char*>(stop);
        return true;
      }
    }
    std::string_view token;
    if (!Next(token)) return false;
    done = token.empty();
    return done || TokenValue(token, value);
  }

 private:
  bool AtFileEnd() const { return m_base + static_cast<std::size_t>(m_end - m_buffer) == m_size; }

  // Keeps the bytes from m_pos on, and reads after them.
  bool Fill() {
    const auto kept = static_cast<std::size_t>(m_end - m_pos);
    std::memmove(m_buffer, m_pos, kept);
    m_base += static_cast<std::size_t>(m_pos - m_buffer);
    m_pos = m_buffer;
    m_end = m_buffer + kept;
    const std::size_t at = m_base + kept;
    const std::size_t want = std::min(sizeof m_buffer - kept, m_size - at);
    for (std::size_t got = 0; got < want;) {
      const ssize_t n = ::pread(m_fd, m_end, want - got, static_cast<off_t>(at + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;  // a file that shrank: the reader in order says what it holds now
      got += static_cast<std::size_t>(n);
      m_end += n;
    }
    return true;
  }

  int m_fd;
  std::size_t m_size;
  std::size_t m_to;
  bool m_first;
  std::size_t m_base;  // the file offset of m_buffer[0]
  char m_buffer[16 * 1024];
  char* m_pos = m_buffer;
  char* m_end = m_buffer;
};

struct Piece {
  std::size_t from = 0;  // its tokens begin after this offset (piece 0: from the start)...
  std::size_t to = 0;    // ...up to and including this one
  std::unique_ptr<double[]> values;  // the head's left out
  std::size_t count = 0;
  std::size_t offset = 0;  // index of its first value among the body's
};

// Waits until `ready()`, woken by a change of `changes`.
template <class Ready>
void WaitUntil(const std::atomic<int>& changes, Ready ready) {
  for (int seen = changes.load(std::memory_order_acquire); !ready(); seen = changes.load(std::memory_order_acquire)) {
    changes.wait(seen);
  }
}

}  // namespace

namespace detail {

// The shared state of one file's reading in pieces. Helper threads hold it too, so that one that
// starts after the reading is over touches nothing that is gone.
struct PointSourcePieces {
  // In order, on one helper (the file is too small for pieces): the reader in order's result.
  bool inOrder = false;
  Status inOrderStatus;

  std::string path;
  int fd = -1;
  std::size_t size = 0;
  std::vector<Piece> pieces;
  int units = 0;  // the pieces' counts, their values put in place, the ring sums of each distance
  std::atomic<int> nextUnit = 0;
  std::atomic<int> unitsDone = 0;
  std::atomic<int> piecesParsed = 0;  // pieces.size() + 1 once the pieces are placed
  std::atomic<int> piecesPlaced = 0;
  std::atomic<bool> ok = true;
  int M = 0;  // from piece 0
  PointSourceValues values;
  std::vector<char> summed;  // per distance: its ring sums taken while placing

  ~PointSourcePieces() {
    if (fd >= 0) ::close(fd);
  }
  int Pieces() const { return static_cast<int>(pieces.size()); }
  void Decline() { ok.store(false, std::memory_order_relaxed); }
  bool Ok() const { return ok.load(std::memory_order_relaxed); }

  // Piece 0's start: the count and the distances, checked as the reader in order checks them;
  // then the tables sized, on this piece's thread rather than at the end.
  bool ReadHead(PieceTokens& tokens) {
    std::string_view token;
    double count = 0;
    if (!tokens.Next(token) || !TokenValue(token, count) || !WholeCount(count)) return false;
    M = static_cast<int>(count);
    std::vector<double>& fsd = values.tables.Fsd_cm;
    fsd.resize(M);
    for (int m = 0; m < M; ++m) {
      if (!tokens.Next(token) || !TokenValue(token, fsd[m]) || !(fsd[m] > 0) || (m > 0 && !(fsd[m] > fsd[m - 1]))) {
        return false;
      }
    }
    values.tables.DiffBsfAt.resize(M);
    values.ringSums.resize(M);
    return true;
  }

  PieceTokens TokensOf(int i) const {
    return PieceTokens(fd, size, pieces[i].from, pieces[i].to, i == 0);
  }

  // The first pass over a piece: its values read (piece 0's head first).
  void Parse(int i) {
    PieceTokens tokens = TokensOf(i);
    if (!tokens.Start() || (i == 0 && !ReadHead(tokens))) return Decline();
    Piece& piece = pieces[i];
    // No piece holds more values than the largest table, nor more than one per two bytes.
    const std::size_t room =
        std::min<std::size_t>(kMaxPointSourceDistances * kPerBlock, (piece.to - piece.from) / 2 + 2);
    piece.values = std::make_unique_for_overwrite<double[]>(room);
    for (bool done = false; Ok(); ++piece.count) {
      double value;
      if (!tokens.NextValue(value, done)) return Decline();
      if (done) break;
      if (piece.count == room) return Decline();
      piece.values[piece.count] = value;
    }
  }

  // After the last piece was read: each piece's place among the body's values.
  void PlacePieces() {
    std::size_t total = 0;
    for (Piece& piece : pieces) {
      piece.offset = total;
      total += piece.count;
    }
    if (M == 0 || total != static_cast<std::size_t>(M) * kPerBlock) Decline();
    summed.assign(static_cast<std::size_t>(M), 0);
  }

  // The second pass: each value checked as the reader in order checks it and put in place, and the
  // ring sums of each distance whose block lies whole in the piece taken on the way, in the order
  // of RingSum (1, then ring 1, 2, ... 300), so they are the same doubles.
  void Place(int i) {
    Piece& piece = pieces[i];
    const std::size_t end = piece.offset + piece.count;
    GridArray sums{};
    bool summing = false;
    for (std::size_t at = piece.offset; at < end; ++at) {
      const double v = piece.values[at - piece.offset];
      const auto m = at / kPerBlock;
      const auto inBlock = static_cast<int>(at % kPerBlock);
      const int r = inBlock / kPerRing + 1;
      const int position = inBlock % kPerRing;
      // The ring number within its tolerance, no value below 0.
      if (position == 0 ? !(std::fabs(v - r) <= kRingNumberTolerance) : !(v >= 0)) return Decline();
      if (position == 0) {
        if (r == 1) {
          summing = at + kPerBlock <= end;
          sums.fill(1.0);
          sums[0] = 0;
        }
        continue;
      }
      values.tables.DiffBsfAt[m][position][r] = v;
      if (summing) {
        sums[position] += v;
        if (inBlock == kPerBlock - 1) {
          values.ringSums[m] = sums;
          summed[m] = 1;
        }
      }
    }
    piece.values.reset();  // here, not on the thread that waits for the result
  }

  // Runs unit `u`, first waiting for the step before it to be over.
  void Run(int u) {
    const int P = Pieces();
    if (inOrder) {
      inOrderStatus = ReadValuesInOrder(path, values);
    } else if (u < P) {
      if (Ok()) Parse(u);
      if (piecesParsed.fetch_add(1, std::memory_order_acq_rel) + 1 == P) {
        if (Ok()) PlacePieces();
        piecesParsed.fetch_add(1, std::memory_order_release);  // P + 1: placed
        piecesParsed.notify_all();
      }
    } else if (u < 2 * P) {
      WaitUntil(piecesParsed, [&] { return piecesParsed.load(std::memory_order_acquire) > P; });
      if (Ok()) Place(u - P);
      if (piecesPlaced.fetch_add(1, std::memory_order_acq_rel) + 1 == P) piecesPlaced.notify_all();
    } else {
      WaitUntil(piecesPlaced, [&] { return piecesPlaced.load(std::memory_order_acquire) == P; });
      // A distance whose block more than one piece holds.
      if (const int m = u - 2 * P; Ok() && m < M && !summed[m]) {
        SumRings(values.tables.DiffBsfAt[m], values.ringSums[m]);
      }
    }
    if (unitsDone.fetch_add(1, std::memory_order_acq_rel) + 1 == units) unitsDone.notify_all();
  }

  // Takes units until none is left.
  void Work() {
    for (int u; (u = nextUnit.fetch_add(1, std::memory_order_relaxed)) < units;) Run(u);
  }
  void WaitForAll() {
    WaitUntil(unitsDone, [&] { return unitsDone.load(std::memory_order_acquire) == units; });
  }
};

}  // namespace detail

namespace {

using detail::PointSourcePieces;

// The cores this process may run on.
cpu_set_t AllowedCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) CPU_ZERO(&set);
  return set;
}

// Starts `body` on a thread of its own, detached; false when the system gives none. The thread is
// started on another core than the caller's: a scheduler may queue a new thread behind its creator
// on the creator's core until that one blocks (some virtual machines pack their threads so), and
// this work is over in a millisecond. Once running, the thread may run anywhere it could.
bool StartHelper(std::function<void()> body) {
  struct Start {
    std::function<void()> body;
    cpu_set_t allowed;
  };
  auto start = std::make_unique<Start>(Start{std::move(body), AllowedCores()});
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  cpu_set_t elsewhere = start->allowed;
  const int here = sched_getcpu();
  if (here >= 0 && CPU_ISSET(here, &elsewhere) && CPU_COUNT(&elsewhere) > 1) {
    CPU_CLR(here, &elsewhere);
    pthread_attr_setaffinity_np(&attributes, sizeof elsewhere, &elsewhere);
  }
  pthread_t thread;
  const int error = pthread_create(
      &thread, &attributes,
      [](void* argument) -> void* {
        const std::unique_ptr<Start> own(static_cast<Start*>(argument));
        if (CPU_COUNT(&own->allowed) > 0) sched_setaffinity(0, sizeof own->allowed, &own->allowed);
        own->body();
        return nullptr;
      },
      start.get());
  pthread_attr_destroy(&attributes);
  if (error != 0) return false;
  start.release();  // the thread's now
  return true;
}

// `helpers` threads beside the caller's on `work`: each starts the next, so that the caller pays
// for one start only and each begins its work after one start.
void StartHelpers(const std::shared_ptr<PointSourcePieces>& work, int helpers) {
  if (helpers <= 0) return;
  StartHelper([work, helpers] {
    StartHelpers(work, helpers - 1);
    work->Work();
  });
}

// The work of reading `path` (open as `fd`, `size` bytes) in pieces cut at `cuts`.
std::shared_ptr<PointSourcePieces> PointSourcePiecesOf(const std::string& path, int fd, std::size_t size,
                                       const std::vector<std::size_t>& cuts) {
  auto work = std::make_shared<PointSourcePieces>();
  work->path = path;
  work->fd = fd;
  work->size = size;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    cut = std::clamp(cut, from, size);
    work->pieces.push_back(Piece{from, cut, nullptr, 0, 0});
    from = cut;
  }
  work->pieces.push_back(Piece{from, size, nullptr, 0, 0});
  work->units = 2 * work->Pieces() + kMaxPointSourceDistances;
  return work;
}

// The file open for reading in pieces: a plain file of at most kMaxPiecewiseFileBytes; otherwise
// -1, and the reader in order reads it (or says why not).
int OpenForPieces(const std::string& path, std::size_t& size) {
  // O_NONBLOCK: a named pipe must not block the open; fstat then turns it away.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
      static_cast<std::uintmax_t>(info.st_size) > kMaxPiecewiseFileBytes) {
    ::close(fd);
    return -1;
  }
  size = static_cast<std::size_t>(info.st_size);
  return fd;
}

// The caller's part once the helpers are started: the units left, then, for pieces, the checks of
// the sums. True when `status` and `read` are the file's; false where the reader in order must
// decide.
bool FinishPieces(PointSourcePieces& work, Status& status, PointSourceValues& read) {
  work.Work();
  work.WaitForAll();
  if (work.inOrder) {
    status = work.inOrderStatus;
  } else {
    if (!work.Ok()) return false;
    GridArray gridEnergy{};
    BuildGridEnergy(gridEnergy);
    for (int m = 0; m < work.M; ++m)
      for (int k = 1; k <= kGridCount; ++k)
        if (!RingSumPossible(gridEnergy[k], work.values.ringSums[m][k])) return false;
  }
  read = std::move(work.values);
  return true;
}

// Offsets that split `size` bytes into `pieces` parts of about equal size.
std::vector<std::size_t> EvenCuts(std::size_t size, unsigned pieces) {
  std::vector<std::size_t> cuts;
  for (unsigned i = 1; i < pieces; ++i) cuts.push_back(size / pieces * i);
  return cuts;
}


// The checks across distances, in the order the file's reader has always made them.
Status CheckAcrossDistances(const std::string& path, const PointSourceValues& read, const DataTables* parallel) {
  const auto fail = [&](const std::string& cause) { return Status{"\"" + path + "\": " + cause}; };
  GridArray gridEnergy{};
  BuildGridEnergy(gridEnergy);
  const std::vector<double>& fsdList = read.tables.Fsd_cm;
  const int M = static_cast<int>(fsdList.size());
  // The BSF of a point source rises with its distance towards that of the parallel beam, its limit:
  // the ring sums must not fall from one distance to the next, nor exceed the parallel table's,
  // where the difference is large against the Monte Carlo noise of the sums (30 to 100 keV: 0.002
  // to 0.03 between the shipped nodes, their noise below 0.0005). A fall means swapped blocks or
  // distances.
  for (int k = 1; k <= kGridCount; ++k) {
    if (gridEnergy[k] < kMarginFrom_keV || gridEnergy[k] > kMarginTo_keV) continue;
    double before = 0;
    for (int m = 0; m < M; ++m) {
      const double sum = read.ringSums[m][k];
      if (m > 0 && sum < before) {
        return fail(SumPlace(fsdList[m], k, gridEnergy[k]) + ": the ring sum " + detail::ValueStream::Number(sum) +
                    " is below the " + detail::ValueStream::Number(before) + " of FSD " + Number(fsdList[m - 1]) +
                    " cm; the BSF of a point source rises with its distance (are two blocks swapped?)");
      }
      before = sum;
    }
    if (parallel != nullptr) {
      const double limit = RingSum(parallel->DiffBsf[k]);
      if (before > limit) {
        return fail(SumPlace(fsdList[M - 1], k, gridEnergy[k]) + ": the ring sum " +
                    detail::ValueStream::Number(before) + " is above the parallel-beam table's " +
                    detail::ValueStream::Number(limit) + ", the limit of a point source at any distance");
      }
    }
  }
  return {};
}

std::filesystem::path PointSourcePath(const std::string& directory) {
  return directory.empty() ? std::filesystem::path(kPointSourceFileName)
                           : std::filesystem::path(directory) / kPointSourceFileName;
}

}  // namespace

unsigned DataReadingThreads() {
  // The cores this process may run on (taskset, a container's limit), not all the machine has.
  const cpu_set_t allowed = AllowedCores();
  return static_cast<unsigned>(std::clamp(CPU_COUNT(&allowed), 1, static_cast<int>(kMaxDataReadingThreads)));
}

namespace detail {

Status ReadPointSourceValuesAt(const std::string& path, const std::vector<std::size_t>* cuts, PointSourceValues& read,
                               bool* inPieces) {
  if (inPieces != nullptr) *inPieces = false;
  std::size_t size = 0;
  if (const int fd = cuts == nullptr ? -1 : OpenForPieces(path, size); fd >= 0) {
    const std::shared_ptr<PointSourcePieces> work = PointSourcePiecesOf(path, fd, size, *cuts);
    StartHelpers(work, static_cast<int>(cuts->size()));
    if (Status status; FinishPieces(*work, status, read)) {
      if (inPieces != nullptr) *inPieces = true;
      return {};
    }
    read = {};
  }
  return ReadValuesInOrder(path, read);
}

Status FinishPointSourceTables(const std::string& path, PointSourceValues&& read, const DataTables* parallel,
                               PointSourceTables& tables) {
  if (Status s = CheckAcrossDistances(path, read, parallel); !s.ok()) return s;
  tables = std::move(read.tables);
  return {};
}

}  // namespace detail

PointSourceReading::PointSourceReading(const std::string& directory, unsigned threads)
    : PointSourceReading(PointSourcePath(directory).string(), true, threads) {}

PointSourceReading::PointSourceReading(const std::string& path, bool checkPresence, unsigned threads) {
  m_read.path = path;
  std::error_code ec;
  m_read.present = !checkPresence ||
                   std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
  if (!m_read.present || threads <= 1) return;
  std::size_t size = 0;
  const int fd = OpenForPieces(path, size);
  if (fd < 0) return;
  const auto pieces = static_cast<unsigned>(std::clamp<std::size_t>(size / kMinPieceBytes, 1, threads));
  m_pieces = PointSourcePiecesOf(path, fd, size, EvenCuts(size, pieces));
  if (pieces == 1) {
    // Too small for pieces: read in order, but beside the caller's work.
    m_pieces->inOrder = true;
    m_pieces->units = 1;
  }
  // The caller takes part only when it asks for the result, perhaps once the other tables are read.
  StartHelpers(m_pieces, static_cast<int>(pieces));
}

PointSourceReading::~PointSourceReading() {
  // Never taken (another table failed): helpers still at work skip what is left.
  if (m_pieces) m_pieces->Decline();
}

PointSourceRead PointSourceReading::Take() {
  if (m_read.present && !(m_pieces && FinishPieces(*m_pieces, m_read.status, m_read.values))) {
    m_read.values = {};
    m_read.status = ReadValuesInOrder(m_read.path, m_read.values);
  }
  m_pieces.reset();
  return std::move(m_read);
}

Status ReadPointSourceFile(const std::string& path, PointSourceTables& tables, const DataTables* parallel) {
  PointSourceRead read = PointSourceReading(path, false, DataReadingThreads()).Take();
  if (!read.status.ok()) return read.status;
  return detail::FinishPointSourceTables(path, std::move(read.values), parallel, tables);
}

Status FinishPointSourceFolder(PointSourceRead&& read, const DataTables* parallel,
                               std::optional<PointSourceTables>& tables) {
  if (!read.present) {
    tables.reset();
    return {};
  }
  if (!read.status.ok()) return read.status;
  PointSourceTables finished;
  if (Status s = detail::FinishPointSourceTables(read.path, std::move(read.values), parallel, finished); !s.ok()) return s;
  tables = std::move(finished);
  return {};
}

Status LoadPointSourceTables(const std::string& directory, std::optional<PointSourceTables>& tables,
                             const DataTables* parallel) {
  return FinishPointSourceFolder(PointSourceReading(directory).Take(), parallel, tables);
}

}  // namespace dbsf
