#pragma once

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "script/script_engine.h"

namespace perfora {

class EditorText;
class ScriptHost;
class ScriptServices;

// The library of host functions every script reaches by bare name and as ScriptDesignOps.Name:
// the editor text, the I/O line of the filters, the serial output and the send engine, one text
// file, the spreadsheet (not available here: "Cannot Find Excel"), the file browser, three
// settings fields and the nine globals.
class HostLibrary {
  public:
    HostLibrary(ScriptHost& host, ScriptServices& services);

    // Registers every function and property with the engine.
    void Init(ScriptEngine& engine);
    static const char* LibraryName() { return "ScriptDesignOps"; }

    // A registration entry: the name, the parameter text as scripts' tools show it, the result
    // kind and the routine, and whether the routine waits (for the operator, the machine or
    // the clock): a waiting routine's time is not the script's. One table holds them all.
    enum Time { kComputes, kWaits };
    struct Entry {
        const char* name;
        const char* parameters;
        ScriptResult result;
        void (HostLibrary::*routine)(ScriptCall&);
        Time time = kComputes;
    };
    static const std::vector<Entry>& entries();
    static const std::vector<const char*>& property_names();

    bool script_file_open() const { return file_.is_open(); }
    const std::optional<std::vector<std::string>>& multi_file_list() const { return multi_files_; }

    // Wait sleeps in slices of this, the event pump running in between.
    static constexpr int kWaitSliceMs = 50;

  private:
    // --- script control, messages ---
    void Stop(ScriptCall& c);
    void ScriptReset(ScriptCall& c);
    void Cancel(ScriptCall& c);
    void Wait(ScriptCall& c);
    void Note(ScriptCall& c);
    void GetMachineName(ScriptCall& c);
    // --- I/O line and filter state ---
    void GetIOLine(ScriptCall& c);
    void SetIOLine(ScriptCall& c);
    void IsFirstLine(ScriptCall& c);
    void IsLastLine(ScriptCall& c);
    // --- editor ---
    void GetLine(ScriptCall& c);
    void SetLine(ScriptCall& c);
    void InsertLine(ScriptCall& c);
    void DeleteLine(ScriptCall& c);
    void AddLine(ScriptCall& c);
    void CurrentLine(ScriptCall& c);
    void SetCurrentLine(ScriptCall& c);
    void CurrentLineNum(ScriptCall& c);
    void GotoLine(ScriptCall& c);
    void LineCount(ScriptCall& c);
    void SelectStart(ScriptCall& c);
    void SelectEnd(ScriptCall& c);
    void SelectLines(ScriptCall& c);
    void SelectAll(ScriptCall& c);
    void ClearEditor(ScriptCall& c);
    void LoadFile(ScriptCall& c);
    void AddFile(ScriptCall& c);
    void TriggerAutoSave(ScriptCall& c);
    // --- NC words ---
    void GetValue(ScriptCall& c);
    void GetValue_S(ScriptCall& c);
    void HasAddress(ScriptCall& c);
    void HasAddress_S(ScriptCall& c);
    void GetComment(ScriptCall& c);
    void GetComment_S(ScriptCall& c);
    void StripComment(ScriptCall& c);
    void StripComment_S(ScriptCall& c);
    void StripSpaces(ScriptCall& c);
    void StripSpaces_S(ScriptCall& c);
    void AddSpaces(ScriptCall& c);
    void AddSpaces_S(ScriptCall& c);
    void Front(ScriptCall& c);
    void Front_S(ScriptCall& c);
    void Rear(ScriptCall& c);
    void Rear_S(ScriptCall& c);
    void Remove(ScriptCall& c);
    void Remove_S(ScriptCall& c);
    void ReplaceValue(ScriptCall& c);
    void ReplaceValue_S(ScriptCall& c);
    void ChangeV(ScriptCall& c);
    void ChangeV_S(ScriptCall& c);
    void Offset(ScriptCall& c);
    void Offset_S(ScriptCall& c);
    void Scale(ScriptCall& c);
    void Scale_S(ScriptCall& c);
    void Rotate(ScriptCall& c);
    void Rotate_S(ScriptCall& c);
    void FormatNumber(ScriptCall& c);
    // --- serial output and sending ---
    void Punch(ScriptCall& c);
    void Output(ScriptCall& c);
    void SendXon(ScriptCall& c);
    void SendXoff(ScriptCall& c);
    void SendFile(ScriptCall& c);
    void FinishedSending(ScriptCall& c);
    void DNCSetting(ScriptCall& c);
    void AddMultiFile(ScriptCall& c);
    void AddBatchFile(ScriptCall& c);
    void PunchMulti(ScriptCall& c);
    void DoNothing(ScriptCall& c);
    // --- script text file ---
    void CreateFile(ScriptCall& c);
    void OpenFile(ScriptCall& c);
    void WriteToFile(ScriptCall& c);
    void CloseFile(ScriptCall& c);
    void ExecuteFile(ScriptCall& c);
    // --- spreadsheet ---
    void ExcelAdd(ScriptCall& c);
    void ExcelGet(ScriptCall& c);
    void ExcelColor(ScriptCall& c);
    void release_excel(ScriptCall& c);
    // --- file lists ---
    void FileNameFromList(ScriptCall& c);
    void GetSelectedFileCount(ScriptCall& c);
    void GetSelectedFilename(ScriptCall& c);
    void ListFileCount(ScriptCall& c);
    void IsLastListFile(ScriptCall& c);
    void SetListFolder(ScriptCall& c);

    // Reaches the running spreadsheet; there is none off Windows.
    bool connect_excel();
    void load_into_editor(const std::string& path);
    // The editor for a function that changes it; ends the run with the reason when the
    // program may not be changed.
    EditorText& editable_editor(const char* function);

    ScriptHost& host_;
    ScriptServices& services_;
    std::fstream file_;
    bool file_for_writing_ = false;
    std::optional<std::vector<std::string>> multi_files_;
};

}  // namespace perfora
