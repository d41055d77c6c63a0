// Parent record lists: TMixedArray keeps a fixed number of records in memory
// and spills the rest to its work file, written and read strictly in sequence;
// ParentLists holds the three lists and rotates them between their roles.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/Global.h"
#include "records/SlotSet.h"
#include "records/WorkFile.h"

namespace tovrel {

// Every failure throws WorkFileError and keeps what the list held in memory;
// a list that failed must be cleared before it is written again. The work file
// is deleted when the list goes. With a keeper, each transfer first checks the
// disk reserve and old files are removed in the background.
class TMixedArray {
 public:
  TMixedArray(std::string fileName, int32_t capacity, int32_t diskBuffer, FileIO& io,
              WorkFileKeeper* keeper = nullptr);
  ~TMixedArray();
  TMixedArray(const TMixedArray&) = delete;
  TMixedArray& operator=(const TMixedArray&) = delete;

  // Closes and deletes the work file; the list is then empty.
  void Clear();
  // Appends one record. The first Add after a Rewind starts the content anew.
  void Add(const TParentRec& rec) {
    if (!FWriting) StartWriting();
    if (FCount >= Capacity) Flush();
    FBuffer[FCount++] = rec;
  }
  // Room for up to `wanted` records appended in place; call Commit with how many
  // were written there. Lets a caller append a run of records without a call each.
  TParentRec* AppendSpace(int32_t wanted, int32_t& granted) {
    if (!FWriting) StartWriting();
    if (FCount >= Capacity) Flush();
    granted = std::min(wanted, Capacity - FCount);
    return FBuffer.get() + FCount;
  }
  void Commit(int32_t written) { FCount += written; }
  // Writes the buffered records to the work file and empties the buffer.
  void Flush();
  // Switches to reading from the first record.
  void Rewind();
  // Delivers the next record; false at the end of the list.
  bool Read(TParentRec& rec) {
    if (FCount >= FAvail) {
      if (FHandle < 0) return false;
      Fill();
      if (FAvail == 0) return false;
    }
    rec = FBuffer[FCount++];
    return true;
  }
  // The records still to be read in the buffer (refilling it when it is
  // exhausted); an empty span at the end of the list.
  const TParentRec* ReadSpan(int32_t& count);

  const std::string& FileName() const { return FFileName; }
  bool HasFile() const { return FHandle >= 0; }
  int32_t BufferCapacity() const { return Capacity; }

 private:
  void StartWriting();
  void Fill();
  void RemoveFile();

  std::string FFileName;
  int FHandle = -1;
  bool FWriting = false;
  int32_t FCount = 0;  // writing: records buffered; reading: read cursor
  int32_t FAvail = 0;  // reading: valid records in the buffer
  int32_t Capacity;
  int32_t DiskBuffer;
  std::unique_ptr<TParentRec[]> FBuffer;
  FileIO& io_;
  WorkFileKeeper* keeper_;
};

using MessageHook = std::function<void(const std::string&)>;

class ParentLists {
 public:
  ParentLists(std::string workDir, BufferSettings settings, FileIO& io, MessageHook showMessage);
  ~ParentLists();

  // The first call locks the work directory and creates the lists; every call
  // leaves exactly one current parent, the empty one.
  void InitLists();
  // true: exchanges SourceList and MatchList; false: OtherList and MatchList.
  void SwapLists(bool withSource);
  // The next parents of SourceList, as many as its buffer holds. At the end
  // of the list the span is empty and all three lists have been rewound, so
  // after a complete pass they all read from their first record.
  const TParentRec* ReadParents(int32_t& count) {
    const TParentRec* span = Source->ReadSpan(count);
    if (count == 0) RewindAll();
    return span;
  }

  TMixedArray& SourceList() { return *Source; }
  TMixedArray& MatchList() { return *Match; }
  TMixedArray& OtherList() { return *Other; }

 private:
  void CreateLists();
  void RemoveLeftovers();
  void RewindAll();

  std::string workDir_;
  BufferSettings settings_;
  FileIO& io_;
  MessageHook showMessage_;
  std::unique_ptr<WorkDirLock> lock_;
  WorkFileKeeper keeper_;  // outlives the lists, which hand it their files
  std::unique_ptr<TMixedArray> lists_[3];
  TMixedArray* Source = nullptr;
  TMixedArray* Match = nullptr;
  TMixedArray* Other = nullptr;
};

}  // namespace tovrel
