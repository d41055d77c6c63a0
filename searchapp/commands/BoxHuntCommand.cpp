/*
 * Runs the hunt that asks every pattern of one box, or of a template's completions, whether it has
 * a parent, and writes those that have none. Arguments become BoxHuntOptions, HuntSpace turns
 * these into a PatternSpace, and the shard picks the interval of positions to search. A
 * checkpoint, when named, is locked and read before the output is prepared and BoxHuntRun starts.
 * The run gives BoxHunt callbacks for stopping, finds and progress, then saves the checkpoint,
 * reports a failure and only without one prints the closing words.
 */
#include "commands/BoxHuntCommand.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iomanip>
#include <mutex>
#include <new>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "commands/CommandLine.h"
#include "commands/HuntOutput.h"
#include "common/Interrupt.h"
#include "common/PatternFile.h"
#include "common/RunLog.h"
#include "counters/ExactCount.h"
#include "hunts/FindShrink.h"
#include "hunts/HuntCheckpoint.h"
#include "orphans/BitSweep.h"

namespace tovrel {
namespace {

constexpr uint64_t MaxShards = UINT32_MAX;

// The options that only box hunts take; the first two say which box.
constexpr std::array<const char*, 5> BoxHuntOnly = {"--box", "--template", "--symmetry", "--shard",
                                                    "--checkpoint"};

// Throws std::invalid_argument naming the first option that asks for a box
// hunt when neither --box nor --template says which box.
void RequireBox(const std::vector<std::string>& args) {
  const auto has = [&](const char* option) {
    return std::find(args.begin(), args.end(), option) != args.end();
  };
  if (has(BoxHuntOnly[0]) || has(BoxHuntOnly[1])) return;
  for (const char* option : BoxHuntOnly)
    if (has(option))
      throw std::invalid_argument(std::string(option) +
                                  " needs --box WIDTHxHEIGHT or --template FILE");
}

// Width comes first: 10x12 is 10 columns by 12 rows. The text splits at the first x, and each half
// is given the range 1 to MaxHuntBoxSide.
std::pair<int, int> ParseBox(const std::string& option, const std::string& text) {
  const size_t x = text.find('x');
  if (x == std::string::npos)
    throw std::invalid_argument(option + " takes WIDTHxHEIGHT (as 10x10), not '" + text + "'");
  return {ParseInteger<int>(option + " width", text.substr(0, x), 1, MaxHuntBoxSide),
          ParseInteger<int>(option + " height", text.substr(x + 1), 1, MaxHuntBoxSide)};
}

std::pair<uint64_t, uint64_t> ParseShard(const std::string& option, const std::string& text) {
  const size_t slash = text.find('/');
  if (slash == std::string::npos)
    throw std::invalid_argument(option + " takes K/N (as 1/4), not '" + text + "'");
  const uint64_t shards = ParseInteger<uint64_t>(option, text.substr(slash + 1), 1, MaxShards);
  return {ParseInteger<uint64_t>(option, text.substr(0, slash), 1, shards), shards};
}

// "HxW", as in the names of find files.
std::string RowsByColumns(const PatternSpace& space) {
  // Height first, the reverse of --box: --box 10x12 gives 12x10 here.
  return std::to_string(space.Height()) + "x" + std::to_string(space.Width());
}

// What the hunt covers, for its closing words.
std::string Covers(const PatternSpace& space, const BoxHuntOptions& o) {
  std::string what = "the " + std::to_string(space.Width()) + "x" + std::to_string(space.Height()) +
                     " box with " + SymmetryName(space.GetSymmetry()) + " symmetry";
  if (!o.templateFile.empty())
    what = "the completions of the template " + InputName(o.templateFile);
  if (o.shards > 1)
    what = "shard " + std::to_string(o.shard) + "/" + std::to_string(o.shards) + " of " + what;
  return what;
}

int OnCells(const std::vector<int8_t>& cells) {
  return int(std::count(cells.begin(), cells.end(), int8_t(1)));
}

// Anything but 1 becomes 0, open cells too, so a find's node turns into the one setting with its
// open cells OFF.
std::vector<uint8_t> Values(const std::vector<int8_t>& cells) {
  std::vector<uint8_t> values;
  for (const int8_t cell : cells) values.push_back(cell == 1);
  return values;
}

// The line a find gets on standard output and in the log.
std::string FindLine(const PatternSpace& space, const OrphanFind& find,
                     const std::vector<int8_t>& node, const std::string& path) {
  std::ostringstream line;
  const std::string box = RowsByColumns(space) + " " + SymmetryName(space.GetSymmetry());
  if (find.count == 1) {
    line << "orphan " << box << ", " << OnCells(node) << " ON cells, position " << find.first;
  } else {
    const auto open = std::count(node.begin(), node.end(), CellFree);
    line << "orphans " << box << ", all " << find.count << " settings of " << open
         << " open cells, positions " << find.first << " to " << find.first + find.count - 1;
  }
  line << ": " << path;
  return line.str();
}

// The box's patterns: every one, or a template's completions, with the
// symmetry. Throws std::invalid_argument or PatternError for a bad box or
// template.
PatternSpace HuntSpace(const BoxHuntOptions& options) {
  // Without a template options.box must be set, as RequireBox sees to for parsed arguments. With
  // both, the template gives the cells and --box only has to agree with its size.
  BoxTemplate box = options.templateFile.empty()
                        ? BoxTemplate::Open(options.box->first, options.box->second)
                        : ReadHuntTemplate(options.templateFile);
  if (options.box && (box.width != options.box->first || box.height != options.box->second))
    throw std::invalid_argument(InputName(options.templateFile) + " is a " +
                                std::to_string(box.width) + "x" + std::to_string(box.height) +
                                " template, not --box " + std::to_string(options.box->first) + "x" +
                                std::to_string(options.box->second));
  try {
    return PatternSpace(std::move(box), options.symmetry);
  } catch (const std::invalid_argument& e) {
    // A template's error gets the file's name in front; an open box has no file to name, so its
    // message goes on as it is.
    if (options.templateFile.empty()) throw;
    throw std::invalid_argument(InputName(options.templateFile) + ": " + e.what());
  }
}

// One run of a hunt over one shard. It keeps references to the options and the space, so both must
// outlive it. The finds and the progress line share output_, which keeps a line printed by Write
// from mixing with one drawn by Tick.
class BoxHuntRun {
 public:
  BoxHuntRun(const BoxHuntOptions& options, const PatternSpace& space, std::ostream& out,
             std::ostream& err)
      : o_(options),
        space_(space),
        shard_(ShardInterval(space.Total(), options.shard, options.shards)),
        identity_(HuntIdentity::Of(space, options.shard, options.shards)),
        out_(out),
        err_(err),
        line_(err),
        start_(std::chrono::steady_clock::now()) {}

  int Run(HuntState state) {
    // Lives until Run returns, so Ctrl-C during the last checkpoint only raises the flag instead
    // of ending the process in the middle of the write.
    const InterruptGuard signals;
    // A state from a checkpoint already counts what earlier runs searched; this is subtracted
    // wherever a speed is worked out.
    const uint64_t searchedBefore = state.searched;
    std::optional<BoxHunt> hunt;
    // Nothing is pending for an empty shard or a finished checkpoint; then no hunt is built and
    // only the closing steps run.
    if (state.Pending() > 0) {
      if (line_.Live() && space_.GetSymmetry() != Symmetry::None)
        line_.Show("finding the patterns with a symmetric parent ...");
      hunt.emplace(space_, std::move(state), o_.run.jobs,
                   [&] { return BoxParentCheck(space_.Width(), space_.Height()); });
      // The state was moved into the hunt and comes back here with its progress, which the
      // checkpoint and the closing words need.
      state = hunt->Run([&] { return Stopped(); }, [&](const OrphanFind& f) { return Write(f); },
                        [&](const HuntState& s) { Tick(s, searchedBefore); });
      line_.End();
    }
    // Written after a failure too: what was searched before it stays searched.
    std::optional<std::string> unsaved;
    if (!o_.checkpoint.empty()) {
      try {
        WriteHuntCheckpoint(o_.checkpoint, identity_, state);
      } catch (const std::runtime_error& e) {
        // Kept as text instead of thrown, so the hunt's own failure can be reported along with it.
        unsaved = e.what();
      }
    }
    // Before Close, so a failed hunt prints no result.
    RethrowFailures(hunt, unsaved);
    Close(state, searchedBefore);
    return InterruptGuard::Raised() ? InterruptGuard::ExitStatus() : 0;
  }

 private:
  double Elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }
  // Polled by the hunt and by the two searches in Write. Without --seconds only a signal stops
  // them.
  bool Stopped() const {
    return InterruptGuard::Raised() || (o_.run.seconds && Elapsed() >= *o_.run.seconds);
  }

  // Throws what ended the hunt early and, with it, why the last checkpoint
  // could not be written, when either failed: a message names both.
  static void RethrowFailures(const std::optional<BoxHunt>& hunt,
                              const std::optional<std::string>& unsaved) {
    try {
      if (hunt) hunt->RethrowFailure();
    } catch (const std::runtime_error& e) {
      // Equal messages are named once, as when the same checkpoint write failed in Tick and again
      // at the end. An exception that is not a std::runtime_error, such as std::bad_alloc, passes
      // through without the note.
      if (unsaved && *unsaved != e.what())
        throw std::runtime_error(std::string(e.what()) + "; and " + *unsaved);
      throw;
    }
    if (unsaved) throw std::runtime_error(*unsaved);
  }

  // Checks the find once more by the second engine where it takes the box,
  // writes it unless an earlier run of the same hunt has, and reports it.
  // False when a stop came before its smallest orphan box was known.
  bool Write(const OrphanFind& find) {
    // node keeps the find's open cells as CellFree, for the count and the ? map; pattern is what
    // the engines are asked about.
    const std::vector<int8_t> node = space_.Node(find.value, find.depth);
    const std::vector<int8_t> pattern = space_.Target(find.value);
    // Only a definite yes contradicts the hunt. An engine that does not take the box returns
    // nothing, as SweepHasParent does, and value_or reads that as no objection.
    if (o_.secondEngine(space_.Width(), space_.Height(), Values(pattern)).value_or(false))
      throw std::runtime_error("the yes/no sweep finds a parent for the orphan at position " +
                               std::to_string(find.first) + "; it is not written");
    const std::optional<SubBox> minimal = MinimalOrphanBox(
        space_.Width(), space_.Height(), Values(pattern), [&] { return Stopped(); });
    const std::optional<std::string> core = CoreComment(
        space_.Width(), space_.Height(), node, BoxHuntCorePolls, [&] { return Stopped(); });
    const std::string text = FindRle(space_, find, o_.shard, o_.shards, minimal, core, UtcNow());
    std::pair<std::string, bool> written;
    try {
      written = WriteFindOnce(o_.run.outDir, RowsByColumns(space_), text);
    } catch (const std::runtime_error&) {
      // The text is handed to err_ before the exception goes on, so the find is not lost with the
      // file.
      const std::lock_guard lock(output_);
      line_.End();
      ShowUnwrittenFind(err_, text);
      throw;
    }
    const auto& [path, fresh] = written;
    const std::string line =
        FindLine(space_, find, node, path) + (fresh ? "" : " (written before)") +
        (minimal ? "" : " (stopped before its smallest orphan box was known)") +
        (core ? "" : " (stopped before its core was known)");
    // Held across Log too, which writes to err_ when the log fails and takes no lock itself.
    const std::lock_guard lock(output_);
    line_.End();
    out_ << line << std::endl;
    Log(line);
    // A missing core counts as well as a missing box; the file then says that a hunt taken up
    // again from its checkpoint fills the gap.
    return minimal && core;
  }

  // A log that cannot be written is reported and the hunt goes on; the finds do not depend on it.
  // The time stamp is taken inside the callback, when AppendRunLog asks for the line.
  void Log(const std::string& line) {
    if (o_.run.logFile.empty()) return;
    try {
      // The log's lines end in CR LF, as the appender expects of every line.
      AppendRunLog(o_.run.logFile, [&] { return UtcNow() + " " + line + "\r\n"; });
    } catch (const RunLogError& e) {
      err_ << "morvane hunt: not logged: " << e.what() << "\n";
    }
  }

  void Tick(const HuntState& state, uint64_t searchedBefore) {
    const double elapsed = Elapsed();
    // checkpointAt_ moves only after the write has succeeded. With checkpointSeconds 60, a tick at
    // 59 s writes nothing, one at 61 s does, and the next write is due at 121 s.
    if (!o_.checkpoint.empty() && elapsed - checkpointAt_ >= o_.checkpointSeconds) {
      WriteHuntCheckpoint(o_.checkpoint, identity_, state);
      checkpointAt_ = elapsed;
    }
    std::ostringstream text;
    // The percentage counts the whole shard, the speed only this run: 600 searched, 200 of them
    // before, in 10 s is 40 patterns/s. The floor of 1e-3 s keeps an early tick from dividing by
    // zero.
    const uint64_t searched = state.searched - searchedBefore;
    text << std::fixed << std::setprecision(0) << elapsed << " s: searched " << state.searched
         << " of " << shard_.Size() << " (" << std::setprecision(2)
         << 100.0 * double(state.searched) / double(shard_.Size()) << "%), " << std::setprecision(0)
         << double(searched) / std::max(elapsed, 1e-3) << " patterns/s, " << state.checks
         << " checked, " << state.orphans << " orphans";
    const std::lock_guard lock(output_);
    line_.Show(text.str());
  }

  void Close(const HuntState& state, uint64_t searchedBefore) {
    const double elapsed = Elapsed();
    out_ << "searched " << state.searched << " of " << shard_.Size()
         << " patterns: " << state.orphans << " orphans" << std::endl;
    const std::string what = Covers(space_, o_);
    std::ostringstream words;
    // The order of the cases matters. An empty shard also has nothing pending and no orphans, and
    // would otherwise read as a proof; an unfinished hunt with no orphan yet proves nothing
    // either. Only with both ruled out may the words speak of every pattern.
    if (shard_.Size() == 0) {
      words << what << " holds no pattern: " << space_.Total() << " patterns in " << o_.shards
            << " shards leave some of them empty";
    } else if (state.Pending() > 0) {
      words << "stopped after " << Seconds(elapsed) << ": " << state.Pending() << " of "
            << shard_.Size() << " patterns are left; "
            << (o_.checkpoint.empty() ? "with --checkpoint FILE a hunt can go on where it stops"
                                      : "the checkpoint " + o_.checkpoint + " goes on from there");
    } else if (state.orphans == 0) {
      words << "no orphan: every one of the " << shard_.Size() << " patterns of " << what
            << " has a predecessor";
    } else {
      words << "finished: " << state.orphans << " of the " << shard_.Size() << " patterns of "
            << what << " are orphans, " << state.finds << (state.finds == 1 ? " file" : " files")
            << " in " << o_.run.outDir;
    }
    out_ << words.str() << std::endl;
    if (state.searched > searchedBefore)
      out_ << std::fixed << std::setprecision(0)
           << double(state.searched - searchedBefore) / std::max(elapsed, 1e-3)
           << " patterns/s over " << Seconds(elapsed) << ", " << state.checks
           << " checked one by one" << std::endl;
    Log("searched " + std::to_string(state.searched) + " of " + std::to_string(shard_.Size()) +
        " patterns of " + what + ": " + std::to_string(state.orphans) + " orphans");
  }

  const BoxHuntOptions& o_;
  const PatternSpace& space_;
  Interval shard_;
  HuntIdentity identity_;
  std::ostream& out_;
  std::ostream& err_;
  LiveLine line_;
  std::mutex output_;
  std::chrono::steady_clock::time_point start_;
  double checkpointAt_ = 0;
};

}  // namespace

// Looks for the names anywhere among the arguments. --shard alone is enough, though RequireBox
// then refuses it for want of a box.
bool IsBoxHunt(const std::vector<std::string>& args) {
  // --symmetry belongs to a column hunt too when --height names one.
  const bool height = std::find(args.begin(), args.end(), "--height") != args.end();
  return std::any_of(args.begin(), args.end(), [&](const std::string& a) {
    if (height && a == "--symmetry") return false;
    return std::find(BoxHuntOnly.begin(), BoxHuntOnly.end(), a) != BoxHuntOnly.end();
  });
}

BoxHuntOptions ParseBoxHuntOptions(const std::vector<std::string>& args) {
  RequireBox(args);
  BoxHuntOptions o;
  // Names outside this list are refused here, so the options that o.run holds must be taken by
  // ReadHuntOptions itself. value() is called only in a branch that knows the name.
  ReadHuntOptions(args, o.run, [&](const std::string& a, const OptionValue& value) {
    if (a == "--box") {
      o.box = ParseBox(a, value());
    } else if (a == "--symmetry") {
      const std::string& name = value();
      const std::optional<Symmetry> symmetry = SymmetryFromName(name);
      if (!symmetry)
        throw std::invalid_argument("--symmetry takes none, mirror, rot180, rot90 or diag, not '" +
                                    name + "'");
      o.symmetry = *symmetry;
    } else if (a == "--template") {
      o.templateFile = value();
    } else if (a == "--shard") {
      std::tie(o.shard, o.shards) = ParseShard(a, value());
    } else if (a == "--checkpoint") {
      o.checkpoint = value();
    } else {
      throw std::invalid_argument("unknown option " + a + " for a box hunt");
    }
  });
  return o;
}

// foundAt is passed in instead of read from the clock, so equal arguments give equal text.
std::string FindRle(const PatternSpace& space, const OrphanFind& find, uint64_t shard,
                    uint64_t shards, const std::optional<SubBox>& minimal,
                    const std::optional<std::string>& core, const std::string& foundAt) {
  const std::vector<int8_t> node = space.Node(find.value, find.depth);
  std::ostringstream s;
  // std::dec puts the number base back, or the position would be printed in hex. setw holds for
  // one value only, so the '0' fill that stays set changes nothing after the digest.
  s << "#C orphan of morvane hunt\n"
    << "#C found by the box hunt, which asks every pattern in a fixed order (no seed)\n"
    << "#C box " << space.Width() << "x" << space.Height() << " (width x height), symmetry "
    << SymmetryName(space.GetSymmetry()) << "\n"
    << "#C shard " << shard << "/" << shards << ", template digest " << std::hex
    << std::setfill('0') << std::setw(16) << space.Digest() << std::dec << "\n"
    << "#C position " << find.first << " of " << space.Total() << "\n";
  // Three cases: not known, the whole box, or a smaller one. Columns and rows are shown from 1:
  // left 2 and width 5 read as columns 3 to 7.
  if (!minimal)
    s << UnsettledLine
      << "the hunt stopped before it knew the smallest box within it that is an orphan too; "
         "taken up again from its checkpoint, it writes that here\n";
  else if (*minimal == SubBox{0, 0, space.Width(), space.Height()})
    s << "#C no border row or column can be dropped\n";
  else
    s << "#C columns " << minimal->left + 1 << " to " << minimal->left + minimal->width
      << " and rows " << minimal->top + 1 << " to " << minimal->top + minimal->height
      << " alone make an orphan (" << minimal->width << "x" << minimal->height << ")\n";
  if (core)
    s << *core;
  else
    s << UnsettledLine
      << "the hunt stopped before it knew the find's core; taken up again from its "
         "checkpoint, it writes that here\n";
  s << FoundAtLine << foundAt << "\n";
  if (find.count > 1) {
    s << "#C every setting of the cells marked ? gives an orphan (" << find.count
      << " patterns); here they are OFF:\n";
    for (int row = 0; row < space.Height(); ++row) {
      s << "#C ";
      for (int col = 0; col < space.Width(); ++col) {
        const int8_t cell = node[size_t(row * space.Width() + col)];
        s << (cell == CellFree ? '?' : cell ? 'o' : '.');
      }
      s << "\n";
    }
  }
  s << RleText(space.Width(), space.Height(), Values(node));
  return s.str();
}

// The shorter side decides, so a 40x5 box is judged by its 5. Nothing means the sweep was not
// asked, which differs from false, no parent.
std::optional<bool> SweepHasParent(int width, int height, const std::vector<uint8_t>& cells) {
  if (std::min(width, height) > BitSweep::MaxWidth) return std::nullopt;
  return BoxHasParent(width, height, cells);
}

int RunBoxHunt(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    return RunBoxHunt(ParseBoxHuntOptions(args), out, err);
  } catch (const std::invalid_argument& e) {
    err << "morvane hunt: " << e.what() << " (morvane hunt --help lists the options)\n";
    return 2;
  }
}

// Gives 2 when the box, the template, the memory check or a CheckpointError rules the hunt out,
// and 1 when another checkpoint failure or the hunt itself ends it.
int RunBoxHunt(const BoxHuntOptions& options, std::ostream& out, std::ostream& err) {
  std::optional<PatternSpace> space;
  try {
    space.emplace(HuntSpace(options));
    // Each job builds a solver of its own.
    CheckSolverMemory(space->Width(), space->Height(),
                      PredecessorSolver::Bytes(space->Width(), space->Height()), options.run.jobs);
  } catch (const std::invalid_argument& e) {
    err << "morvane hunt: " << e.what() << " (morvane hunt --help lists the options)\n";
    return 2;
  } catch (const PatternError& e) {
    err << "morvane hunt: " << e.what() << "\n";
    return 2;
  } catch (const SolverTooLarge& e) {
    err << "morvane hunt: " << e.what() << "\n";
    return 2;
  }
  const Interval shard = ShardInterval(space->Total(), options.shard, options.shards);
  HuntState state{{shard}};
  if (shard.Size() == 0) state.pending.clear();
  // Held until the last checkpoint is written; taken before anything is
  // searched, so a checkpoint that cannot be written is found out at once.
  std::optional<CheckpointLock> lock;
  if (!options.checkpoint.empty()) {
    try {
      lock.emplace(options.checkpoint);
      const HuntIdentity identity = HuntIdentity::Of(*space, options.shard, options.shards);
      // A saved state replaces the fresh one whole; without one the hunt starts with the full
      // shard pending.
      if (auto saved = ReadHuntCheckpoint(options.checkpoint, identity, shard)) state = *saved;
    } catch (const CheckpointError& e) {
      err << "morvane hunt: " << e.what() << "\n";
      return 2;
    } catch (const std::runtime_error& e) {
      err << "morvane hunt: " << e.what() << "\n";
      return 1;
    }
  }
  // After the checkpoint, so a refused one leaves the output untouched.
  if (const std::optional<int> status =
          PrepareHuntOutput(options.run.outDir, options.run.logFile, err))
    return *status;
  try {
    return BoxHuntRun(options, *space, out, err).Run(std::move(state));
  } catch (const std::bad_alloc&) {
    err << "morvane hunt: not enough memory for the hunt of the " << space->Width() << "x"
        << space->Height() << " box\n";
    return 1;
  } catch (const std::exception& e) {
    err << "morvane hunt: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace tovrel
