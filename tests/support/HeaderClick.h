#pragma once
// A click on a header section's rectangle, as the user sorts a grid.
#include <QHeaderView>
#include <QTest>

namespace testenv {

inline void clickHeaderSection(QHeaderView *header, int section)
{
  const QRect rect(header->sectionViewportPosition(section), 0, header->sectionSize(section),
                   header->height());
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, rect.center());
}

} // namespace testenv
