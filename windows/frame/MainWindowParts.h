#pragma once
// Pieces of the frame window that only the frame uses.
#include <QLabel>

class TfrmMain;

// One panel of the frame's status line: a text, or (owner-drawn) the
// frame's progress bar.
class TcStatusPanel final : public QLabel
{
  Q_OBJECT

public:
  TcStatusPanel(const TfrmMain *frame, QWidget *parent);

  bool OwnerDrawn() const { return m_ownerDrawn; }
  void SetOwnerDrawn(bool ownerDrawn);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  const TfrmMain *m_frame;
  bool m_ownerDrawn = false;
};
