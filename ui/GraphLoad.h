#pragma once
// A graph document set on a graph in steps, so that the window showing it
// keeps answering however large the graph: the document is read on a thread
// of its own (ReadGraphTree), the graph takes the tree over a slice at a
// time (TcGraph::BeginTree), the map of a layout runs a slice at a time, its
// last step runs on a thread of its own (TcLayoutFinish), and the controls
// are placed a slice at a time. The graph ends as TcGraph::SetXML with
// Compute off leaves it, followed, with layout, by InitLayout(3), the map's
// steps, FinishLayout and the placing of every control: the same nodes,
// links and places, from the same random draws.
//
// Owned and stepped on the graph's thread. The graph outlives this object,
// and meanwhile nothing else sets a document on it, nor lays it out.
// Destruction cancels and joins a thread still working and leaves the graph
// as it is; a tree taken over in part is finished by the graph's next
// document.
#include "ui/GraphModel.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class TcGraphLoad final
{
public:
  // icons: the icon of each node's code where it has risen since the
  // document was made (alerts); the document's own icon elsewhere.
  TcGraphLoad(TcGraph &graph, QString document, bool layout, QHash<int32_t, int> icons = {});
  ~TcGraphLoad();
  Q_DISABLE_COPY_MOVE(TcGraphLoad)

  enum class TeStep {
    More, // call again at once
    Wait, // a thread is working: call again a little later
    Done,
  };
  // Works for about budget ms.
  TeStep Step(qint64 budget);
  // Why the document was not set; the graph is then as SetXML leaves it
  // after the same failure.
  const QString &Failure() const { return m_failure; }
  // A layout ran to its end.
  bool LaidOut() const { return m_laidOut; }

private:
  enum class TePhase { Read, Take, Layout, Finish, Place, Done };
  void StartThread(std::function<void()> work);
  bool ThreadDone();
  void Join();
  void BeginLayout();

  TcGraph &m_graph;
  QString m_document;
  bool m_layout;
  QHash<int32_t, int> m_icons;
  TePhase m_phase = TePhase::Read;
  std::thread m_thread;
  std::atomic<bool> m_threadDone = true;
  std::atomic<bool> m_cancel = false;
  // Written by the thread, read once it has been joined.
  TsGraphTree m_tree;
  QString m_failure;
  std::optional<TcLayoutFinish> m_finish;
  qsizetype m_next = 0;
  bool m_laidOut = false;
};
