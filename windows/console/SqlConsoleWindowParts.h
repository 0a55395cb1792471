#pragma once
// The SQL Console's text output: the runner prints into the read-only text
// pane through it.
#include "engine/running/Execute.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QsciScintilla;

// Lines are gathered and appended in blocks: one append per printed row
// would make long results crawl. A QObject, so that the runner notices when
// it goes away during a run.
class TcEditorOutput final : public QObject, public TcTextOutput
{
  Q_OBJECT

public:
  static constexpr int FlushIntervalMs = 100;
  static constexpr qsizetype FlushSize = 64 * 1024;

  explicit TcEditorOutput(QsciScintilla *pane);

  void Clear() override;
  // One line; CR LF and lone CR inside it become line breaks of their own.
  void Print(const QString &piece) override;
  // Puts every gathered line into the pane.
  void Flush();

private:
  QPointer<QsciScintilla> m_pane;
  QString m_pending;
  QTimer m_timer;
  // Cleared since the last flush: the next text shows from the left edge.
  bool m_fromLeft = false;
};
