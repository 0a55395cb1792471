#include "engine/instances/ProcessAlert.h"

#include "engine/instances/DataInternal.h"

#include <utility>
#include <vector>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

// How often the owner's thread looks whether the worker has ended.
constexpr int PollInterval = 10;

} // namespace

void LowerThisThreadsPriority()
{
#ifdef Q_OS_LINUX
  // Linux keeps a nice value per thread; raising it needs no privilege.
  const id_t thread = id_t(gettid());
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, thread);
  if (errno == 0)
    setpriority(PRIO_PROCESS, thread, qMin(nice + 5, 19));
#endif
}

bool ComputeAlerts(TcData *instance, TcCollection *target, const std::atomic<bool> *cancel)
{
  if (!instance)
    return true;
  // Rules only read the tree (alerts are not its children): a rule under a
  // large schema looks up the schema's fields once, not once per instance.
  const TcDataReadScope scope;
  // Pre-order with an explicit stack: a self-referencing object kind nests as
  // deep as its data.
  std::vector<TcData *> pending{instance};
  while (!pending.empty()) {
    if (cancel && cancel->load(std::memory_order_relaxed))
      return false;
    TcData *node = pending.back();
    pending.pop_back();
    node->EvaluateScripts(RuleKinds, {}, target);
    const QList<TcBag *> &children = node->Items();
    for (qsizetype i = children.size() - 1; i >= 0; --i)
      if (auto *child = dynamic_cast<TcData *>(children.at(i)))
        pending.push_back(child);
  }
  return true;
}

TProcessAlert::TProcessAlert(QObject *parent) : QObject(parent)
{
  m_poll.setInterval(PollInterval);
  connect(&m_poll, &QTimer::timeout, this, [this] {
    if (m_done.load(std::memory_order_acquire) && (!m_attachWhen || m_attachWhen()))
      Finish();
  });
}

TProcessAlert::~TProcessAlert()
{
  m_cancel = true;
  Join();
  m_results.Clear();
}

bool TProcessAlert::Start()
{
  if (!m_data || m_thread.joinable())
    return false;
  // Built here so that the worker and this thread only ever read it.
  if (TcMetaData *definition = m_data->MetaData())
    definition->GetSections();
  m_cancel = false;
  m_done = false;
  m_alerted.clear();
  m_workerFailed = false;
  m_cancelled = false;
  m_failed = false;
  m_thread = std::thread([this] { Run(); });
  m_poll.start();
  return true;
}

void TProcessAlert::Cancel()
{
  if (m_thread.joinable())
    m_cancel = true;
}

void TProcessAlert::Stop()
{
  if (!m_thread.joinable())
    return;
  m_cancel = true;
  Finish();
}

void TProcessAlert::Run()
{
  LowerThisThreadsPriority();
  try {
    // The instances that hold alerts now, whose alerts the new ones replace:
    // only they are visited on the owner's thread, not a large schema's
    // million instances.
    ForEachData(m_data, [this](TcData *node) {
      if (!std::as_const(*node).Alerts().GetIsEmpty())
        m_alerted.push_back(node);
    });
    ComputeAlerts(m_data, &m_results, &m_cancel);
  } catch (...) {
    // An error ends the computation early; what was computed still counts.
    m_workerFailed = true;
  }
  m_done.store(true, std::memory_order_release);
}

void TProcessAlert::Finish()
{
  m_poll.stop();
  Join();
  const std::vector<TcData *> alerted = std::exchange(m_alerted, {});
  m_cancelled = m_cancel.load();
  m_failed = m_workerFailed;
  if (m_cancelled) {
    m_results.Clear();
  } else {
    for (TcData *node : alerted)
      node->Alerts().Clear();
    TcData::AttachRuleResults(m_results);
    m_results.Clear();
  }
  if (m_onComplete)
    m_onComplete();
}

void TProcessAlert::Join()
{
  if (m_thread.joinable())
    m_thread.join();
}
