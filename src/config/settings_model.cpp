/*
 * Keeps the state of the settings panel and reports updates to two groups of listeners. Setters
 * for a control's value go through change(), which drops an unchanged value, stores a new one,
 * calls the change listeners with the control's id and then calls the view listeners. Setters for
 * lists, captions and visibility store what they get and call the view listeners without
 * comparing. The calls run on the caller's stack, so a setter returns only after its listeners
 * have finished.
 */
#include "config/settings_model.h"

namespace perfora {

SettingsModel::SettingsModel() = default;

// A listener cannot be taken off again, so whatever it captures must stay valid for as long as the
// model can change.
void SettingsModel::subscribe_changes(ChangeListener listener) {
    change_listeners_.push_back(std::move(listener));
}

void SettingsModel::subscribe_view(ViewListener listener) {
    view_listeners_.push_back(std::move(listener));
}

// The new value is stored before the first call, because a listener receives only the control's id
// and reads the value from the model. When a listener changes another control, that nested change
// runs to its end, view listeners included, before the next listener of the outer change is
// called.
template <typename T>
void SettingsModel::change(T& field, const T& value, SettingsControl control) {
    // This also lets listeners that adjust each other's controls come to rest once the values
    // agree.
    if (field == value) return;
    field = value;
    // Listeners may read the model or change other controls; iterate over a copy so that a
    // subscription made from inside a listener does not invalidate the loop.
    const auto listeners = change_listeners_;
    for (const auto& listener : listeners)
        listener(control);
    // The view comes last, so that it draws the values as the change listeners left them.
    notify_view();
}

// A view listener must not call a setter that notifies without comparing, such as
// set_settings_caption(): it would be called again without end.
void SettingsModel::notify_view() {
    const auto listeners = view_listeners_;
    for (const auto& listener : listeners)
        listener();
}

const std::vector<std::string>& SettingsModel::baud_rate_items() {
    static const std::vector<std::string> items = {"600",   "1200",  "2400",  "4800", "9600",
                                                   "19200", "38400", "57600", "115200"};
    return items;
}

std::string SettingsModel::baud_rate_text() const {
    const auto& items = baud_rate_items();
    if (baud_rate_index_ < 0 || baud_rate_index_ >= static_cast<int>(items.size())) return {};
    return items[static_cast<std::size_t>(baud_rate_index_)];
}

void SettingsModel::set_com_port_text(const std::string& text) {
    change(com_port_text_, text, SettingsControl::ComPortCombobox);
}

void SettingsModel::set_com_port_items(std::vector<std::string> items) {
    com_port_items_ = std::move(items);
    // The two lists stay the same length, since com_port_address() uses an index found in one to
    // read the other.
    com_port_addresses_.assign(com_port_items_.size(), std::string{});
    notify_view();
}

void SettingsModel::set_com_port_items(const std::vector<PortChoice>& choices) {
    com_port_items_.clear();
    com_port_addresses_.clear();
    for (const auto& choice : choices) {
        com_port_items_.push_back(choice.number);
        com_port_addresses_.push_back(choice.address);
    }
    notify_view();
}

// With a number listed twice, the first entry wins.
std::string SettingsModel::com_port_address(std::string_view number) const {
    for (std::size_t i = 0; i < com_port_items_.size(); ++i) {
        if (com_port_items_[i] == number) return com_port_addresses_[i];
    }
    return {};
}

void SettingsModel::set_baud_rate_index(int index) {
    // With nine rates, 0 to 8 are kept; 9 or -2 becomes -1, no selection.
    if (index < -1 || index >= static_cast<int>(baud_rate_items().size())) index = -1;
    change(baud_rate_index_, index, SettingsControl::BaudrateComboBox);
}

void SettingsModel::set_data_bits8(bool checked) {
    change(data_bits8_, checked, SettingsControl::DataBits);
}
void SettingsModel::set_stop_bits1(bool checked) {
    change(stop_bits1_, checked, SettingsControl::StopBits);
}
void SettingsModel::set_even_parity(bool checked) {
    change(even_parity_, checked, SettingsControl::Parity);
}
void SettingsModel::set_handshake_cts(bool checked) {
    change(handshake_cts_, checked, SettingsControl::Handshake);
}
void SettingsModel::set_xon_xoff_in_device(bool checked) {
    change(xon_xoff_in_device_, checked, SettingsControl::XonXoffInDevice);
}
void SettingsModel::set_wait_for_signal(bool checked) {
    change(wait_for_signal_, checked, SettingsControl::WaitForSignal);
}
void SettingsModel::set_select_start(bool checked) {
    change(select_start_, checked, SettingsControl::SelectStart);
}
void SettingsModel::set_filter_files(bool checked) {
    change(filter_files_, checked, SettingsControl::FilterFiles);
}
void SettingsModel::set_mazatrol(bool checked) {
    change(mazatrol_, checked, SettingsControl::MazatrolCheckBox);
}
void SettingsModel::set_after_receive_timer(bool checked) {
    change(after_receive_timer_, checked, SettingsControl::AfterReceiveTimerCheckbox);
}
void SettingsModel::set_strip_blank_lines(bool checked) {
    change(strip_blank_lines_, checked, SettingsControl::StripBlankLinesCheckBox);
}
void SettingsModel::set_auto_keyboard(bool checked) {
    change(auto_keyboard_, checked, SettingsControl::AutoKeyboard);
}
void SettingsModel::set_use_subprograms(bool checked) {
    change(use_subprograms_, checked, SettingsControl::UseSubprograms);
}
void SettingsModel::set_use_loop(bool checked) {
    change(use_loop_, checked, SettingsControl::UseLoop);
}
void SettingsModel::set_default_read_directory(const std::string& text) {
    change(default_read_directory_, text, SettingsControl::DefaultReadDirectory);
}
void SettingsModel::set_default_extension(const std::string& text) {
    change(default_extension_, text, SettingsControl::DefaultExtensionEdit);
}
// Kept as typed; whoever turns it into a number must cope with other text.
void SettingsModel::set_punch_wait_text(const std::string& text) {
    change(punch_wait_text_, text, SettingsControl::PunchWait);
}
void SettingsModel::set_after_string(const std::string& text) {
    change(after_string_, text, SettingsControl::AfterString);
}

void SettingsModel::set_mazatrol_visible(bool visible) {
    mazatrol_visible_ = visible;
    notify_view();
}

void SettingsModel::set_settings_caption(const std::string& caption) {
    settings_caption_ = caption;
    notify_view();
}

void SettingsModel::set_machine_list(std::vector<std::string> names) {
    machine_list_ = std::move(names);
    notify_view();
}

void SettingsModel::set_machine_list_width(double width) {
    machine_list_width_ = width;
    notify_view();
}

void SettingsModel::set_machine_dropdown(std::vector<std::string> items, int selected) {
    // The list is replaced first, so the index is checked against the new items: with three items,
    // 3 gives -1.
    dropdown_items_ = std::move(items);
    dropdown_index_ =
        (selected >= 0 && selected < static_cast<int>(dropdown_items_.size())) ? selected : -1;
    notify_view();
}

}  // namespace perfora
