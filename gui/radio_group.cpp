// SPDX-License-Identifier: MIT
// The radio button box: one button per item, the choice as the checked button's index.
#include "radio_group.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>
#include <algorithm>

namespace hexmoor
{
RadioGroup::RadioGroup(const QString& Title, const QStringList& Items, QWidget* Parent, int Columns)
    : QGroupBox(Title, Parent), FButtons(new QButtonGroup(this))
{
    auto* layout = new QGridLayout(this);
    const int rows = (int(Items.size()) + Columns - 1) / std::max(Columns, 1);
    for (int i = 0; i < Items.size(); ++i)
    {
        auto* button = new QRadioButton(Items[i], this);
        FButtons->addButton(button, i);
        layout->addWidget(button, i % std::max(rows, 1), i / std::max(rows, 1));
    }
    layout->setRowStretch(std::max(rows, 1), 1);
}

int RadioGroup::ItemCount() const
{
    return static_cast<int>(FButtons->buttons().size());
}

int RadioGroup::ItemIndex() const
{
    return FButtons->checkedId();
}

void RadioGroup::SetItemIndex(int Index)
{
    if (Index >= 0 && Index < ItemCount())
    {
        FButtons->button(Index)->setChecked(true);
        return;
    }
    // An exclusive group never unchecks its last checked button by itself.
    FButtons->setExclusive(false);
    for (QAbstractButton* button : FButtons->buttons())
        button->setChecked(false);
    FButtons->setExclusive(true);
}

QRadioButton* RadioGroup::Item(int Index) const
{
    return qobject_cast<QRadioButton*>(FButtons->button(Index));
}
} // namespace hexmoor
