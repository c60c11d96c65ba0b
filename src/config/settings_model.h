#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/port_choice.h"

namespace perfora {

// The controls of the settings panel, one entry per control (a radio group counts as one).
enum class SettingsControl {
    ComPortCombobox,
    BaudrateComboBox,
    DataBits,  // DataBits7 / DataBits8
    StopBits,  // StopBits1 / StopBits2
    Parity,    // EvenParity / NoneParity
    WaitForSignal,
    SelectStart,
    DefaultReadDirectory,
    DefaultExtensionEdit,
    FilterFiles,
    PunchWait,
    MazatrolCheckBox,
    AfterReceiveTimerCheckbox,
    AfterString,
    StripBlankLinesCheckBox,
    Handshake,  // HandshakeXON / HandshakeCTS
    AutoKeyboard,
    UseSubprograms,
    UseLoop,
    XonXoffInDevice,
};

// The state of the settings panel's controls. The panel only draws this model and writes the
// operator's edits into it; the format store loads and saves it, and the transfer engines read
// their options from it at the moment they need them, so a change during a send takes effect
// at the next line or byte.
//
// Every setter that changes a value reports the change to the change listeners (in the order
// they subscribed); setting a control to the value it already holds is no change. Updates that
// are not value changes (item lists, visibility, captions) only notify the view listeners.
class SettingsModel {
  public:
    using ChangeListener = std::function<void(SettingsControl)>;
    using ViewListener = std::function<void()>;

    SettingsModel();

    void subscribe_changes(ChangeListener listener);
    void subscribe_view(ViewListener listener);

    // Set by any change of a control, cleared by a load and at the start of a save.
    bool settings_changed = false;

    // ComPortCombobox: an editable box listing the ports found; holds the port as typed.
    const std::string& com_port_text() const { return com_port_text_; }
    void set_com_port_text(const std::string& text);
    const std::vector<std::string>& com_port_items() const { return com_port_items_; }
    void set_com_port_items(std::vector<std::string> items);
    // The items with what each opens: the numbers become the items, and com_port_addresses()
    // holds, item for item, the device or server address to show beside each number.
    void set_com_port_items(const std::vector<PortChoice>& choices);
    const std::vector<std::string>& com_port_addresses() const { return com_port_addresses_; }
    // What the port number `number` opens, as listed; empty when it is not in the list.
    std::string com_port_address(std::string_view number) const;

    // BaudrateComboBox: one of the fixed items, or none (-1).
    static const std::vector<std::string>& baud_rate_items();
    int baud_rate_index() const { return baud_rate_index_; }
    void set_baud_rate_index(int index);
    std::string baud_rate_text() const;  // empty when none is selected

    bool data_bits8() const { return data_bits8_; }  // DataBits8 checked, else DataBits7
    void set_data_bits8(bool checked);
    bool stop_bits1() const { return stop_bits1_; }  // StopBits1 checked, else StopBits2
    void set_stop_bits1(bool checked);
    bool even_parity() const { return even_parity_; }  // EvenParity checked, else NoneParity
    void set_even_parity(bool checked);
    bool handshake_cts() const { return handshake_cts_; }  // HandshakeCTS checked, else XON
    void set_handshake_cts(bool checked);
    // XonXoffInDevice: the device (the USB adapter, the UART's driver, the device server)
    // stops the output on the machine's DC3 instead of the terminal.
    bool xon_xoff_in_device() const { return xon_xoff_in_device_; }
    void set_xon_xoff_in_device(bool checked);

    bool wait_for_signal() const { return wait_for_signal_; }
    void set_wait_for_signal(bool checked);
    bool select_start() const { return select_start_; }
    void set_select_start(bool checked);
    bool filter_files() const { return filter_files_; }
    void set_filter_files(bool checked);
    bool mazatrol() const { return mazatrol_; }
    void set_mazatrol(bool checked);
    bool after_receive_timer() const { return after_receive_timer_; }
    void set_after_receive_timer(bool checked);
    bool strip_blank_lines() const { return strip_blank_lines_; }
    void set_strip_blank_lines(bool checked);
    bool auto_keyboard() const { return auto_keyboard_; }
    void set_auto_keyboard(bool checked);
    bool use_subprograms() const { return use_subprograms_; }
    void set_use_subprograms(bool checked);
    bool use_loop() const { return use_loop_; }
    void set_use_loop(bool checked);

    const std::string& default_read_directory() const { return default_read_directory_; }
    void set_default_read_directory(const std::string& text);
    const std::string& default_extension() const { return default_extension_; }
    void set_default_extension(const std::string& text);
    const std::string& punch_wait_text() const { return punch_wait_text_; }
    void set_punch_wait_text(const std::string& text);
    const std::string& after_string() const { return after_string_; }
    void set_after_string(const std::string& text);

    // Not value changes.
    bool mazatrol_visible() const { return mazatrol_visible_; }
    void set_mazatrol_visible(bool visible);
    const std::string& settings_caption() const { return settings_caption_; }
    void set_settings_caption(const std::string& caption);

    // MachineListView: one item per format; MachineDropdown: the current format's name.
    const std::vector<std::string>& machine_list() const { return machine_list_; }
    void set_machine_list(std::vector<std::string> names);
    double machine_list_width() const { return machine_list_width_; }
    void set_machine_list_width(double width);
    const std::vector<std::string>& machine_dropdown_items() const { return dropdown_items_; }
    int machine_dropdown_index() const { return dropdown_index_; }
    void set_machine_dropdown(std::vector<std::string> items, int selected);

  private:
    template <typename T>
    void change(T& field, const T& value, SettingsControl control);
    void notify_view();

    std::vector<ChangeListener> change_listeners_;
    std::vector<ViewListener> view_listeners_;

    std::string com_port_text_ = "1";
    std::vector<std::string> com_port_items_;
    std::vector<std::string> com_port_addresses_;
    int baud_rate_index_ = 3;  // 4800
    bool data_bits8_ = false;
    bool stop_bits1_ = false;
    bool even_parity_ = true;
    bool handshake_cts_ = false;
    bool xon_xoff_in_device_ = false;
    bool wait_for_signal_ = true;
    bool select_start_ = false;
    bool filter_files_ = false;
    bool mazatrol_ = false;
    bool after_receive_timer_ = false;
    bool strip_blank_lines_ = false;
    bool auto_keyboard_ = true;
    bool use_subprograms_ = false;
    bool use_loop_ = false;
    std::string default_read_directory_;
    std::string default_extension_ = ".*";
    std::string punch_wait_text_ = "0";
    std::string after_string_;
    bool mazatrol_visible_ = false;
    std::string settings_caption_ = "Settings: ";
    std::vector<std::string> machine_list_;
    double machine_list_width_ = 205.5;
    std::vector<std::string> dropdown_items_;
    int dropdown_index_ = -1;
};

}  // namespace perfora
