#pragma once
// Walks and list helpers shared by the instance tree's source files.
#include "engine/instances/Data.h"

#include <QSet>
#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

// Background work on a large tree gives way to the window's thread: the
// calling thread's nice value is raised by 5 (Linux keeps one per thread,
// and threads started from it inherit it); elsewhere nothing changes.
void LowerThisThreadsPriority();

// Runs work on a thread of its own, or here when no thread can be started;
// the thread returned is then empty.
template <class Work> std::thread StartOrRun(Work work)
{
  try {
    return std::thread(work);
  } catch (const std::system_error &) {
    work();
    return {};
  }
}

// Runs work(0) to work(parts - 1) side by side: the first here, each other on
// a thread of its own (StartOrRun); once all have ended, the first failure
// is thrown again.
template <class Work> void RunInParts(size_t parts, Work work)
{
  std::vector<std::exception_ptr> failures(parts);
  const auto run = [&](size_t part) {
    try {
      work(part);
    } catch (...) {
      failures[part] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  for (size_t part = 1; part < parts; ++part)
    threads.push_back(StartOrRun([&run, part] { run(part); }));
  if (parts > 0)
    run(0);
  for (std::thread &thread : threads)
    if (thread.joinable())
      thread.join();
  for (const std::exception_ptr &failure : failures)
    if (failure)
      std::rethrow_exception(failure);
}

// The most slices RunInSlices cuts.
inline constexpr size_t MaxSlices = 4;

// Runs work(slice, first, last) over the items [0, count) cut into
// consecutive slices, side by side (RunInParts): one per processor, at most
// MaxSlices, and a single one below least items. Returns how many slices.
template <class Work> size_t RunInSlices(size_t count, size_t least, Work work)
{
  const size_t slices =
      count < least ? 1 : std::clamp<size_t>(std::thread::hardware_concurrency(), 1, MaxSlices);
  const size_t size = (count + slices - 1) / slices;
  RunInParts(slices, [&](size_t slice) {
    const size_t first = std::min(count, slice * size);
    work(slice, first, std::min(count, first + size));
  });
  return slices;
}

// Calls visit for top and every TcData below it, in pre-order, without
// recursion.
template <class Visit> void ForEachData(TcData *top, Visit visit)
{
  if (!top)
    return;
  std::vector<TcData *> pending{top};
  while (!pending.empty()) {
    TcData *node = pending.back();
    pending.pop_back();
    visit(node);
    const QList<TcBag *> &items = node->Items();
    for (qsizetype i = items.size() - 1; i >= 0; --i)
      if (auto *child = AsData(items.at(i)))
        pending.push_back(child);
  }
}

// As ForEachData, on several threads for a large tree: the top levels are
// cut into a sequence of nodes visited alone and subtrees walked whole, in
// pre-order, until there are enough subtrees to share, and that sequence is
// cut into slices (RunInSlices). visit(slice, node) sees each slice's nodes
// in pre-order, and slice by slice they are the pre-order of the whole tree;
// it must be safe to call from several threads on different nodes.
template <class Visit> size_t ForEachDataSliced(TcData *top, Visit visit)
{
  if (!top)
    return 0;
  struct Part
  {
    TcData *Node;
    bool Whole;
  };
  std::vector<Part> parts{{top, true}};
  for (int level = 0; level < 4; ++level) {
    std::vector<Part> next;
    size_t wholes = 0;
    for (const Part &part : parts) {
      next.push_back({part.Node, false});
      if (!part.Whole)
        continue;
      for (TcBag *item : part.Node->Items())
        if (auto *child = AsData(item)) {
          next.push_back({child, true});
          ++wholes;
        }
    }
    parts = std::move(next);
    if (wholes >= 256 || wholes == 0)
      break;
  }
  return RunInSlices(parts.size(), 64, [&](size_t slice, size_t first, size_t last) {
    for (size_t i = first; i < last; ++i) {
      if (parts[i].Whole)
        ForEachData(parts[i].Node, [&](TcData *node) { visit(slice, node); });
      else
        visit(slice, parts[i].Node);
    }
  });
}

// As ForEachData; the nodes below a node are skipped when visit answers false.
template <class Visit> void ForEachDataWhile(TcData *top, Visit visit)
{
  if (!top)
    return;
  std::vector<TcData *> pending{top};
  while (!pending.empty()) {
    TcData *node = pending.back();
    pending.pop_back();
    if (!visit(node))
      continue;
    const QList<TcBag *> &items = node->Items();
    for (qsizetype i = items.size() - 1; i >= 0; --i)
      if (auto *child = AsData(items.at(i)))
        pending.push_back(child);
  }
}

// The kinds of definition node an instance is bound to.
inline bool IsInstanceKind(quint8 kind)
{
  return kind == ekObject || kind == ekField;
}

namespace DataLinks {

// Rebuilds the list without the entries removed answers true for, in one
// pass.
template <class Removed> void Without(TcBag &list, Removed removed)
{
  if (list.GetIsEmpty())
    return;
  QList<TcBag *> kept;
  kept.reserve(list.GetCount());
  for (TcBag *item : list.Items())
    if (!removed(item))
      kept.append(item);
  if (kept.size() == list.GetCount())
    return;
  list.ClearList();
  for (TcBag *item : std::as_const(kept))
    list.Add(item);
}

} // namespace DataLinks
