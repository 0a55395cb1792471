/*
 * Builds the frame shared by the content wizards and the two-list object chooser. The constructor
 * stacks a header (fixed-size picture, bold title, wrapped step text), a page stack that
 * subclasses fill through AddPage, and a right-aligned button row. ShowHeader swaps the picture
 * and text per step, and OfferClose rewires Cancel once the work is done. The chooser's items
 * carry an index in Qt::UserRole; every move goes through Move, which reports each moved item
 * through OnMoved, then refreshes the buttons and calls OnChanged once.
 */
#include "windows/content/ContentWizard.h"

#include "ui/FormSet.h"

#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TcContentWizard::TcContentWizard(const QString &caption, const QString &title, QWidget *parent)
    : QDialog(parent)
{
  setWindowTitle(caption);
  setModal(true);
  auto *layout = new QVBoxLayout(this);

  auto *header = new QFrame(this);
  header->setObjectName(u"pnlHeader"_s);
  header->setFrameShape(QFrame::StyledPanel);
  // Filling the background with the Base role paints the header in the palette's text-field colour
  // rather than the window colour, setting it apart from the pages.
  header->setAutoFillBackground(true);
  header->setBackgroundRole(QPalette::Base);
  auto *headerLayout = new QHBoxLayout(header);
  m_headerImage = new QLabel(header);
  m_headerImage->setObjectName(u"imgHeader"_s);
  // A fixed 64x65 box keeps the header the same height whether or not ShowHeader has set a
  // picture.
  m_headerImage->setFixedSize(64, 65);
  headerLayout->addWidget(m_headerImage);
  auto *texts = new QVBoxLayout;
  auto *titleLabel = new QLabel(title, header);
  QFont bold = titleLabel->font();
  bold.setBold(true);
  titleLabel->setFont(bold);
  // Plain text keeps a title that contains markup characters from being rendered as rich text.
  titleLabel->setTextFormat(Qt::PlainText);
  texts->addWidget(titleLabel);
  m_headerText = new QLabel(header);
  m_headerText->setObjectName(u"lblHeader"_s);
  m_headerText->setTextFormat(Qt::PlainText);
  m_headerText->setWordWrap(true);
  // Stretch factor 1 gives the step text all the header height the title leaves.
  texts->addWidget(m_headerText, 1);
  headerLayout->addLayout(texts, 1);
  layout->addWidget(header);

  m_pages = new QStackedWidget(this);
  m_pages->setObjectName(u"PageControl"_s);
  // The pages take all of the dialog's spare height, so resizing the dialog resizes only them.
  layout->addWidget(m_pages, 1);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  m_previous = new QPushButton(u"&Previous"_s, this);
  m_next = new QPushButton(u"&Next"_s, this);
  // Next is the default button, so Enter advances the wizard.
  m_next->setDefault(true);
  m_cancel = new QPushButton(u"&Cancel"_s, this);
  m_help = new QPushButton(u"&Help"_s, this);
  m_help->setEnabled(false);
  for (QPushButton *button : {m_previous, m_next, m_cancel, m_help})
    buttons->addWidget(button);
  layout->addLayout(buttons);
  resize(560, 430);
}

// QStackedWidget returns the new page's position, which is the count before adding, so the first
// page is 0.
int TcContentWizard::AddPage(QWidget *page)
{
  return m_pages->addWidget(page);
}

void TcContentWizard::ShowHeader(int index, const QString &text)
{
  QPixmap image;
  // The picture number is index + 1, so page 0 asks for picture 1. Without a form set, or when the
  // picture is not found, the previous pixmap stays.
  if (m_formSet && m_formSet->GetHeaderImage(image, index + 1))
    m_headerImage->setPixmap(image);
  m_headerText->setText(text);
}

void TcContentWizard::OfferClose()
{
  m_cancel->setText(u"&Close"_s);
  // Dropping every connection of the button's signals removes whatever handler Cancel had before,
  // so afterwards only accept runs. Calling this twice still leaves a single connection.
  m_cancel->disconnect();
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::accept);
}

TcObjectChooser::TcObjectChooser(const QString &poolCaption, const QString &selectionCaption, QWidget *parent)
    : QWidget(parent)
{
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Builds one captioned column and stores the new list through the reference parameter, so the
  // same code fills both m_pool and m_selection.
  const auto list = [this](const QString &caption, const QString &name, QListWidget *&widget) {
    auto *column = new QVBoxLayout;
    auto *label = new QLabel(caption, this);
    label->setTextFormat(Qt::PlainText);
    column->addWidget(label);
    widget = new QListWidget(this);
    widget->setObjectName(name);
    // With sorting on, addItem places a moved item by its caption rather than at the end of the
    // list.
    widget->setSortingEnabled(true);
    widget->setSelectionMode(QAbstractItemView::ExtendedSelection);
    column->addWidget(widget, 1);
    return column;
  };
  layout->addLayout(list(poolCaption, u"lstObjectPool"_s, m_pool), 1);
  auto *middle = new QVBoxLayout;
  middle->addStretch(1);
  const auto button = [&](const QString &caption, const QString &name) {
    auto *result = new QPushButton(caption, this);
    result->setObjectName(name);
    result->setFixedWidth(40);
    // The buttons start disabled; UpdateButtons enables them after the first selection change or
    // move.
    result->setEnabled(false);
    middle->addWidget(result);
    return result;
  };
  m_addAll = button(u">>"_s, u"btnAddAll"_s);
  m_add = button(u">"_s, u"btnAdd"_s);
  m_remove = button(u"<"_s, u"btnRemove"_s);
  m_removeAll = button(u"<<"_s, u"btnRemoveAll"_s);
  middle->addStretch(1);
  layout->addLayout(middle);
  layout->addLayout(list(selectionCaption, u"lstSelectedObjects"_s, m_selection), 1);

  connect(m_addAll, &QPushButton::clicked, this, [this] { Move(true, true); });
  connect(m_add, &QPushButton::clicked, this, [this] { Move(true, false); });
  connect(m_remove, &QPushButton::clicked, this, [this] { Move(false, false); });
  connect(m_removeAll, &QPushButton::clicked, this, [this] { Move(false, true); });
  // A double click runs the same move as ">" or "<": it moves the selected items of that list.
  connect(m_pool, &QListWidget::itemDoubleClicked, this, [this] { Move(true, false); });
  connect(m_selection, &QListWidget::itemDoubleClicked, this, [this] { Move(false, false); });
  for (QListWidget *widget : {m_pool, m_selection})
    connect(widget, &QListWidget::itemSelectionChanged, this, [this] {
      UpdateButtons();
      if (OnChanged)
        OnChanged();
    });
}

QListWidgetItem *TcObjectChooser::NewItem(const QString &caption, int index)
{
  auto *item = new QListWidgetItem(caption);
  // ItemIndex reads the index back; it returns -1 only for a null item.
  item->setData(Qt::UserRole, index);
  return item;
}

int TcObjectChooser::ItemIndex(const QListWidgetItem *item)
{
  return item ? item->data(Qt::UserRole).toInt() : -1;
}

void TcObjectChooser::Move(bool toSelection, bool all)
{
  QListWidget *from = toSelection ? m_pool : m_selection;
  QListWidget *to = toSelection ? m_selection : m_pool;
  // The walk runs from the last row down, because takeItem shifts the later rows up. With rows 1
  // and 3 selected out of 5, row 3 goes first and row 1 is still at 1.
  for (int row = from->count() - 1; row >= 0; --row) {
    if (!all && !from->item(row)->isSelected())
      continue;
    QListWidgetItem *item = from->takeItem(row);
    item->setSelected(false);
    to->addItem(item);
    // OnMoved runs once per item, after it is in the target list. With all set, every item moves,
    // selected or not.
    if (OnMoved)
      OnMoved(ItemIndex(item), toSelection);
  }
  // The buttons and OnChanged run once after the loop, even when nothing moved.
  UpdateButtons();
  if (OnChanged)
    OnChanged();
}

void TcObjectChooser::UpdateButtons()
{
  // ">" and "<" need a selection in their source list, while ">>" and "<<" need only a non-empty
  // list.
  m_add->setEnabled(!m_pool->selectedItems().isEmpty());
  m_addAll->setEnabled(m_pool->count() > 0);
  m_remove->setEnabled(!m_selection->selectedItems().isEmpty());
  m_removeAll->setEnabled(m_selection->count() > 0);
}
