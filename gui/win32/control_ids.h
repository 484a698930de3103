// The command and control identifiers of kvt's Win32 windows, and their
// window classes. The GUI test finds the controls by these.
#ifndef KVT_GUI_WIN32_CONTROL_IDS_H_
#define KVT_GUI_WIN32_CONTROL_IDS_H_

namespace kvtwin {

constexpr const char* kMainClass = "KVTMainForm";
constexpr const char* kJobClass = "KVTJobForm";
constexpr const char* kDetailsClass = "KVTDetails";

// The main window's commands: a menu item and its tool-bar button share one.
constexpr int kCmdNew = 101;
constexpr int kCmdOpen = 102;
constexpr int kCmdExtract = 103;
constexpr int kCmdExit = 104;
constexpr int kCmdAbout = 105;

// The job dialog's children. 1 and 2 are left to IDOK and IDCANCEL, which
// the dialog manager sends for Enter and Escape.
constexpr int kIdGroupBox = 1000;
constexpr int kIdLabel1 = 1001;
constexpr int kIdEdit1 = 1002;
constexpr int kIdLabel2 = 1003;
constexpr int kIdEdit2 = 1004;
constexpr int kIdButton1 = 1011;
constexpr int kIdButton2 = 1012;
constexpr int kIdButton3 = 1013;
constexpr int kIdButton4 = 1014;
constexpr int kIdButton5 = 1015;
constexpr int kIdGrid = 1020;
constexpr int kIdStatus = 1030;
constexpr int kIdDetails = 1031;
constexpr int kIdProgress = 1033;

// The Details window's children.
constexpr int kIdDetailsText = 1101;
constexpr int kIdDetailsClose = 1102;

}  // namespace kvtwin

#endif  // KVT_GUI_WIN32_CONTROL_IDS_H_
