#include "ui/port_choice_delegate.h"

namespace perfora {

QString PortChoiceDelegate::row_text(const QString& number, const QString& address) {
    // Three spaces: at arm's length the number must stand apart from an address's digits.
    return address.isEmpty() ? number : number + "   " + address;
}

QString PortChoiceDelegate::shown_text(const QModelIndex& index) const {
    return row_text(index.data(Qt::DisplayRole).toString(), index.data(kAddressRole).toString());
}

void PortChoiceDelegate::initStyleOption(QStyleOptionViewItem* option,
                                         const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    option->text = shown_text(index);
}

}  // namespace perfora
