#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "serial/transfer_journal.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace perfora {

// The kind of ending a record's result names, for the result filter.
enum class JournalResultKind { kFinished, kCancelled, kPortLost, kError };
JournalResultKind journal_result_kind(const std::string& result);

// The transfer journal for the operator: one finger-sized row a transfer, newest first,
// filtered by machine format and by how it ended; a tap shows the whole record.
class JournalView : public QDialog {
    Q_OBJECT
  public:
    // The rows shown at most: the newest ones. A year of transfers would make a list no
    // finger scrolls through, and the filters find older ones.
    static constexpr int kMostRows = 1000;

    explicit JournalView(const std::string& user_data_folder, QWidget* parent = nullptr);

    // Reads the journal again (it is anybody's file: what does not read is left out).
    void reload();
    // The records the filters let through, newest first, as the rows show them.
    const std::vector<JournalRecord>& shown() const { return shown_; }
    QListWidget* list() const { return list_; }
    QComboBox* format_filter() const { return format_filter_; }
    QComboBox* result_filter() const { return result_filter_; }
    QPlainTextEdit* detail() const { return detail_; }
    QLabel* note() const { return empty_label_; }
    bool detail_visible() const;
    // What a tap on the row does.
    void show_record(int row);
    void show_list();

  private:
    void create_widgets();
    void apply_filters();

    std::string folder_;
    std::vector<JournalRecord> records_;  // oldest first, as read
    std::vector<JournalRecord> shown_;
    QStackedWidget* pages_ = nullptr;
    QComboBox* format_filter_ = nullptr;
    QComboBox* result_filter_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* empty_label_ = nullptr;
    QPlainTextEdit* detail_ = nullptr;
    QPushButton* back_button_ = nullptr;
};

// The whole record as the detail page shows it, one field a line.
std::string journal_record_text(const JournalRecord& record);

}  // namespace perfora
