#pragma once

#include <QStyledItemDelegate>

namespace perfora {

// Draws the port choice's rows as the number followed by what it opens, "3   rfc2217://
// 10.0.0.7:4001", while the item itself stays the number: picking a row puts only the number
// into the box's field, and so into the format. The address rides along in kAddressRole.
class PortChoiceDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    static constexpr int kAddressRole = Qt::UserRole + 1;

    using QStyledItemDelegate::QStyledItemDelegate;

    // "3   rfc2217://10.0.0.7:4001"; the number alone when there is no address.
    static QString row_text(const QString& number, const QString& address);
    // The text the row of `index` is drawn with.
    QString shown_text(const QModelIndex& index) const;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace perfora
