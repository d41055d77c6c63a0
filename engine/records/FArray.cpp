/*
 * Stores parent records in sequence, in memory while they fit and in a work file beyond that, and
 * rotates three such lists between their roles. A list is either written or read: Add starts fresh
 * content, Rewind turns to reading, and FCount changes meaning from fill level to read cursor.
 * ParentLists creates the lists at the first InitLists and afterwards exchanges only pointers, so
 * no records are copied when roles change.
 */
#include "records/FArray.h"

#include <filesystem>
#include <new>

#include "records/Paths.h"

namespace tovrel {

TMixedArray::TMixedArray(std::string fileName, int32_t capacity, int32_t diskBuffer, FileIO& io,
                         WorkFileKeeper* keeper)
    : FFileName(std::move(fileName)),
      Capacity(capacity),
      DiskBuffer(diskBuffer),
      FBuffer(new TParentRec[capacity]),
      io_(io),
      keeper_(keeper) {
  if (keeper_) keeper_->Track(FFileName);
}

// The work file is scratch data of this process: it goes with the list.
TMixedArray::~TMixedArray() {
  if (FHandle >= 0) io_.Close(FHandle);
  RemoveFile();
}

void TMixedArray::RemoveFile() {
  if (keeper_)
    keeper_->Remove(FFileName);
  else
    io_.Remove(FFileName);
}

void TMixedArray::Clear() {
  if (FHandle >= 0) io_.Close(FHandle);
  RemoveFile();
  FHandle = -1;
  FWriting = false;
  FAvail = 0;
  FCount = 0;
}

void TMixedArray::StartWriting() {
  // The old content is overwritten: an open file is closed here and recreated
  // empty by the next Flush, buffered records are replaced from position 0.
  if (FHandle >= 0) {
    io_.Close(FHandle);
    FHandle = -1;
    RemoveFile();
  }
  FWriting = true;
  FCount = 0;
  FAvail = 0;
}

// Writes pieces of DiskBuffer records, the last one possibly shorter: 5 records with a DiskBuffer
// of 2 go out as 2, 2 and 1. FCount is zeroed only after the last piece, so a failure leaves the
// buffer's records in place.
void TMixedArray::Flush() {
  if (FHandle < 0) {
    int handle = io_.Create(FFileName);
    if (handle < 0) throw WorkFileError(FFileName, "create", -handle);
    FHandle = handle;
  }
  for (int32_t start = 0; start < FCount; start += DiskBuffer) {
    int32_t n = std::min(DiskBuffer, FCount - start);
    if (keeper_) keeper_->CheckSpace(FFileName, uint64_t(n) * sizeof(TParentRec));
    int result = io_.Write(FHandle, FBuffer.get() + start, size_t(n) * sizeof(TParentRec));
    if (result < 0) throw WorkFileError(FFileName, "write", -result);
  }
  FCount = 0;
}

// Capacity must be a multiple of DiskBuffer, since each read asks for a full piece and the last
// would otherwise run past FBuffer. A short piece marks the end of the file: with Capacity 8,
// DiskBuffer 4 and 6 records left, the reads give 4 and 2, and FAvail becomes 6.
void TMixedArray::Fill() {
  FAvail = 0;
  FCount = 0;
  const size_t pieceBytes = size_t(DiskBuffer) * sizeof(TParentRec);
  for (int32_t start = 0; start < Capacity; start += DiskBuffer) {
    int64_t got = io_.Read(FHandle, FBuffer.get() + start, pieceBytes);
    if (got < 0) throw WorkFileError(FFileName, "read", int(-got));
    if (got % int64_t(sizeof(TParentRec)) != 0)
      throw WorkFileError(FFileName, "the file ends inside a record");
    FAvail += int32_t(got / int64_t(sizeof(TParentRec)));
    if (size_t(got) < pieceBytes) break;
  }
}

// Hands out the rest of the buffer and moves the cursor to its end, so the span holds only until
// the next refill or write. Callers must test `count`, not the pointer: at the end of a list with
// a file the pointer is not null.
const TParentRec* TMixedArray::ReadSpan(int32_t& count) {
  count = 0;
  if (FCount >= FAvail) {
    if (FHandle < 0) return nullptr;
    Fill();
  }
  const TParentRec* span = FBuffer.get() + FCount;
  count = FAvail - FCount;
  FCount = FAvail;
  return span;
}

void TMixedArray::Rewind() {
  if (FHandle >= 0) {
    // The tail still in the buffer must reach the file before the seek, or reading would miss the
    // last records.
    if (FWriting) Flush();
    int result = io_.SeekStart(FHandle);
    if (result < 0) throw WorkFileError(FFileName, "rewind", -result);
    // Marks the buffer as exhausted, so that the next read fills it from the start of the file.
    FAvail = 0;
  } else if (FWriting) {
    // The content never left memory: what was buffered becomes what can be read, with no file
    // made. A list already being read keeps its FAvail and just starts over.
    FAvail = FCount;
  }
  FWriting = false;
  FCount = 0;
}

ParentLists::ParentLists(std::string workDir, BufferSettings settings, FileIO& io,
                         MessageHook showMessage)
    : workDir_(std::move(workDir)),
      settings_(settings),
      io_(io),
      showMessage_(std::move(showMessage)),
      keeper_(workDir_, settings_.DiskReserveMiB, io) {}

ParentLists::~ParentLists() = default;

// Files renamed for removal by a process that ended before removing them.
void ParentLists::RemoveLeftovers() {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(workDir_, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with("workfile") && name.find(".tmp.removing-") != std::string::npos)
      keeper_.Remove(it->path().string());
  }
}

void ParentLists::CreateLists() {
  // Taken before any file is touched, because the work file names are the same for every process
  // using this directory.
  lock_ = std::make_unique<WorkDirLock>(workDir_);
  RemoveLeftovers();
  auto create = [&] {
    const int32_t capacity = settings_.Capacity();
    for (int i = 0; i < 3; ++i)
      lists_[i] = std::make_unique<TMixedArray>(
          JoinPath(workDir_, "workfile" + std::to_string(i + 1) + ".tmp"), capacity,
          settings_.DiskBuffer, io_, &keeper_);
  };
  try {
    create();
  } catch (const std::bad_alloc&) {
    // The message quotes the refused settings, so it is built before they are replaced. A second
    // bad_alloc, with the defaults, goes to the caller.
    if (showMessage_)
      showMessage_(
          "Cannot allocate three parent list buffers of " + std::to_string(settings_.Capacity()) +
          " records each (settings MemoryBuffer = " + std::to_string(settings_.MemoryBuffer) +
          ", DiskBuffer = " + std::to_string(settings_.DiskBuffer) + "); the defaults are used.");
    settings_ = BufferSettings{};
    create();
  }
  Match = lists_[0].get();
  Source = lists_[1].get();
  Other = lists_[2].get();
}

void ParentLists::InitLists() {
  if (!lists_[0]) CreateLists();
  Match->Clear();
  Match->Add(TParentRec{});
  // Makes the single empty record readable; once SwapLists(true) has run, it is the one parent
  // that ReadParents delivers.
  Match->Rewind();
  Source->Clear();
  Other->Clear();
}

// Contents, read positions and work files stay with their list. A reference obtained earlier from
// SourceList, MatchList or OtherList still means the same list, now in another role.
void ParentLists::SwapLists(bool withSource) {
  if (withSource)
    std::swap(Source, Match);
  else
    std::swap(Other, Match);
}

// Can throw WorkFileError, as rewinding a list that is being written and has a file flushes it
// first.
void ParentLists::RewindAll() {
  Source->Rewind();
  Match->Rewind();
  Other->Rewind();
}

}  // namespace tovrel
