#include "ui/GraphLoad.h"

#include "platform/Exception.h"

#include <QElapsedTimer>

#include <algorithm>
#include <exception>
#include <vector>

namespace {

// The icons that rose since the document was made, on every node but the
// root (which is never shown).
void RaiseIcons(TcNode &root, const QHash<int32_t, int> &icons)
{
  std::vector<TcNode *> pending{&root};
  while (!pending.empty()) {
    TcNode *node = pending.back();
    pending.pop_back();
    for (TcBag *item : node->Items())
      if (auto *child = dynamic_cast<TcNode *>(item)) {
        if (const auto icon = icons.constFind(child->GetTag()); icon != icons.constEnd())
          child->Icon = *icon;
        pending.push_back(child);
      }
  }
}

} // namespace

TcGraphLoad::TcGraphLoad(TcGraph &graph, QString document, bool layout, QHash<int32_t, int> icons)
    : m_graph(graph), m_document(std::move(document)), m_layout(layout), m_icons(std::move(icons))
{
  StartThread([this] {
    try {
      m_tree = ReadGraphTree(m_document, &m_cancel);
      if (m_tree.Root && !m_icons.isEmpty())
        RaiseIcons(*m_tree.Root, m_icons);
    } catch (const TcException &failure) {
      m_failure = failure.Message();
    } catch (const std::exception &failure) {
      m_failure = QString::fromLocal8Bit(failure.what());
    }
  });
}

TcGraphLoad::~TcGraphLoad()
{
  m_cancel.store(true);
  Join();
}

void TcGraphLoad::StartThread(std::function<void()> work)
{
  m_threadDone.store(false);
  m_thread = std::thread([this, work = std::move(work)] {
    work();
    m_threadDone.store(true, std::memory_order_release);
  });
}

bool TcGraphLoad::ThreadDone()
{
  return m_threadDone.load(std::memory_order_acquire);
}

void TcGraphLoad::Join()
{
  if (m_thread.joinable())
    m_thread.join();
}

void TcGraphLoad::BeginLayout()
{
  m_graph.InitLayout(3);
  m_graph.Epoch = 1;
  bool allShown = true;
  for (int i = 0; i < m_graph.Nodes().GetCount() && allShown; ++i)
    allShown = m_graph.NodeAt(i)->Pinned;
  // Nothing new to place (Continue Draw): the map goes on from the places
  // shown, which stay when it does not do better.
  if (allShown)
    m_graph.PinNodes(false);
}

TcGraphLoad::TeStep TcGraphLoad::Step(qint64 budget)
{
  QElapsedTimer clock;
  clock.start();
  const auto left = [&] { return std::max<qint64>(0, budget - clock.elapsed()); };
  if (m_phase == TePhase::Read) {
    if (!ThreadDone())
      return TeStep::Wait;
    Join();
    // A document that does not read leaves the graph as SetXML does.
    // A merge matches two nodes of one code under one node with the first:
    // the second keeps the icon it had, to be raised once merged, maybe
    // after this load has gone. (The nodes of a first document are
    // registered later, with the icons of their tree.)
    m_graph.BeginTree(std::move(m_tree), m_document, [&graph = m_graph, icons = m_icons] {
      for (int i = 0; i < graph.Nodes().GetCount() && !icons.isEmpty(); ++i) {
        TcNode *node = graph.NodeAt(i);
        if (const auto icon = icons.constFind(node->GetTag());
            icon != icons.constEnd() && node->Icon != *icon)
          node->SetIcon(*icon);
      }
    });
    if (!m_failure.isEmpty()) {
      m_phase = TePhase::Done;
      return TeStep::Done;
    }
    m_phase = TePhase::Take;
  }
  if (m_phase == TePhase::Take) {
    if (!m_graph.TreeStep(left()))
      return TeStep::More;
    if (!m_layout || m_graph.GetIsEmpty()) {
      m_phase = TePhase::Done;
      return TeStep::Done;
    }
    BeginLayout();
    m_phase = TePhase::Layout;
    if (clock.elapsed() >= budget)
      return TeStep::More;
  }
  if (m_phase == TePhase::Layout) {
    // At least one step a call, whatever the budget.
    while (m_graph.Epoch < m_graph.Epochs) {
      m_graph.LayoutStep();
      m_graph.UpdateEpoch();
      if (clock.elapsed() >= budget)
        break;
    }
    if (m_graph.Epoch < m_graph.Epochs)
      return TeStep::More;
    m_finish.emplace(m_graph);
    StartThread([this] { m_finish->Run(&m_cancel); });
    m_phase = TePhase::Finish;
    return TeStep::Wait;
  }
  if (m_phase == TePhase::Finish) {
    if (!ThreadDone())
      return TeStep::Wait;
    Join();
    m_finish->ApplyTo(m_graph);
    m_finish.reset();
    m_next = 0;
    m_phase = TePhase::Place;
  }
  if (m_phase == TePhase::Place) {
    if (!m_graph.PlaceControlsFrom(m_next, left()))
      return TeStep::More;
    m_graph.PanelMoved = false;
    m_laidOut = true;
    m_phase = TePhase::Done;
  }
  return TeStep::Done;
}
