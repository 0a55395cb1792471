#pragma once
// Alert computation: every RULE of an instance's definition evaluated in the
// instance's context, for a whole instance tree, and the worker thread that
// does it for the Schema Explorer at low priority.
//
// The worker reads the instance tree and the definition tree but changes
// neither: it creates its alerts in a list of its own (each alert already
// owned by its instance, not yet in the instance's Alerts) and never creates
// an instance. When it ends, the thread that owns the TProcessAlert (the UI
// thread) joins it, replaces the tree's alerts with the new ones and runs
// OnComplete.
//
// Contract for the owner while the computation runs (from Start until
// OnComplete has run, or until Stop or destruction returns):
// - Neither tree is changed or freed: no refresh, object create, edit or drop,
//   translation, import, reading a document into the tree, ClearAlerts,
//   dependency rebuild, option or attribute change. The owner keeps those
//   operations disabled, and closes only after Stop (or by destroying this
//   object, which stops it). Reading the trees is fine: showing them, writing
//   the instance-data and graph documents, reading the current alerts.
// - No value provider is installed on the definition root
//   (TcValueProviderScope): the worker's evaluations would see it.
// - Definition messages are neither read nor cleared: a failing expression on
//   the worker adds one to its definition node. The error view is filled only
//   after OnComplete. Evaluations on other threads (display texts of the graph
//   document) are safe as long as they do not fail, since a failure adds a
//   message to the same nodes; the shipped definitions' display expressions
//   do not fail.
// - The definition root's lazily built section list is built by Start on the
//   owner's thread, so both threads only read it.
#include "engine/instances/Data.h"

#include <QObject>
#include <QTimer>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

// Evaluates the RULEs of the instance and of every node below it, in
// pre-order. Alerts go to target when given, else to each instance's own
// Alerts. Stops between two instances once cancel is set; true when every
// instance was visited.
bool ComputeAlerts(TcData *instance, TcCollection *target = nullptr,
                   const std::atomic<bool> *cancel = nullptr);

class TProcessAlert final : public QObject
{
public:
  using CompleteHandler = std::function<void()>;

  // Lives in the thread that creates it, which must run an event loop:
  // completion is delivered there. The owner's thread polls for the end of the
  // worker instead of the worker posting an event, so nothing the worker
  // allocates is handed over and the join is the only synchronisation.
  explicit TProcessAlert(QObject *parent = nullptr);
  // Cancels a running computation and waits for the worker; its alerts are
  // freed and OnComplete does not run.
  ~TProcessAlert() override;
  Q_DISABLE_COPY_MOVE(TProcessAlert)

  // The root of the tree to compute; not owned.
  TcData *Data() const { return m_data; }
  void SetData(TcData *data) { m_data = data; }
  // Runs on the owner's thread once the computation is over, whether it ran
  // to the end, was cancelled or failed; the tree's alerts are in place then.
  void SetOnComplete(CompleteHandler handler) { m_onComplete = std::move(handler); }
  // The alerts are attached only once ready returns true, looked at on the
  // owner's thread: another reader of the tree may still be at work.
  void SetAttachWhen(std::function<bool()> ready) { m_attachWhen = std::move(ready); }

  // Starts the worker at low priority (on Linux the worker thread's nice
  // value is raised by 5; elsewhere it runs at normal priority). False, and nothing starts (so nothing
  // completes), without Data or while a computation runs.
  bool Start();
  // Asks the worker to stop after the instance it is evaluating. Completion
  // follows as usual, and the tree keeps the alerts it had before.
  void Cancel();
  // Cancel, then wait for the worker; OnComplete runs before this returns.
  void Stop();

  // From Start until OnComplete has run.
  bool IsRunning() const { return m_thread.joinable(); }
  // How the last computation ended.
  bool WasCancelled() const { return m_cancelled; }
  // An error other than an expression's ended it early; the alerts computed
  // up to then were attached.
  bool Failed() const { return m_failed; }

private:
  void Run();
  // On the owner's thread: join, attach or discard the alerts, OnComplete.
  void Finish();
  void Join();

  TcData *m_data = nullptr;
  CompleteHandler m_onComplete;
  std::function<bool()> m_attachWhen;
  std::thread m_thread;
  QTimer m_poll;
  std::atomic<bool> m_cancel = false;
  std::atomic<bool> m_done = false;
  // Written by the worker, read after it was joined.
  TcCollection m_results;
  std::vector<TcData *> m_alerted;
  bool m_workerFailed = false;
  bool m_cancelled = false;
  bool m_failed = false;
};
