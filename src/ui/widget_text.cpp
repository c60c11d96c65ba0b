/*
 * Compares the texts a widget shows with the wanted ones, both as a QStringList, and rebuilds the
 * widget from empty when they differ.
 */
#include "ui/widget_text.h"

#include <QComboBox>
#include <QListWidget>
#include <QStringList>

namespace perfora {
namespace {

QStringList texts_of(const std::vector<std::string>& items) {
    QStringList texts;
    for (const auto& item : items)
        texts << qs(item);
    return texts;
}

}  // namespace

void show_items(QComboBox* box, const std::vector<std::string>& items) {
    const QStringList texts = texts_of(items);
    QStringList present;
    for (int i = 0; i < box->count(); ++i)
        present << box->itemText(i);
    // Order, count and duplicates all matter here: the same items in another order cause a refill,
    // while two empty lists count as equal.
    if (present == texts) return;
    box->clear();
    box->addItems(texts);
}

void show_items(QListWidget* list, const std::vector<std::string>& items) {
    const QStringList texts = texts_of(items);
    QStringList present;
    for (int i = 0; i < list->count(); ++i)
        present << list->item(i)->text();
    if (present == texts) return;
    list->clear();
    list->addItems(texts);
}

}  // namespace perfora
