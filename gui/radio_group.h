// SPDX-License-Identifier: MIT
// A box of radio buttons that is chosen from by item index.
#pragma once

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

namespace hexmoor
{
// A titled box of radio buttons whose choice is an item index, -1 when no item is selected.
class RadioGroup final : public QGroupBox
{
    Q_OBJECT

public:
    // The items run down Columns columns, filling one column before the next.
    RadioGroup(const QString& Title, const QStringList& Items, QWidget* Parent = nullptr,
               int Columns = 1);

    int ItemCount() const;
    int ItemIndex() const;
    // Selects item Index; -1 (or any index outside the items) clears the choice.
    void SetItemIndex(int Index);
    QRadioButton* Item(int Index) const;

private:
    QButtonGroup* FButtons; // owned by this widget
};
} // namespace hexmoor
