// A fake of the dialogs a face gives the windows' logic: answers from a
// script and records what was asked. Shared by the form's tests and the Qt
// face's, which need no GoogleTest for it.
#ifndef KVT_TESTS_FORM_FAKE_DIALOGS_H_
#define KVT_TESTS_FORM_FAKE_DIALOGS_H_

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ports.h"

namespace kvtgui::test {

class FakeDialogs : public Dialogs {
 public:
  // The answers to the next message boxes; with none left a box is closed,
  // which chooses its last button.
  std::deque<Answer> answers;
  // Runs while a message box is open (the face's event loop goes on meanwhile).
  std::function<void()> while_asking;
  std::vector<MessageRequest> messages;
  std::vector<std::pair<std::string, std::string>> details;  // title, text
  // What the next file and directory dialogs choose; none left: cancelled.
  std::deque<std::optional<std::string>> files, directories;
  std::vector<std::pair<std::string, std::string>> file_requests;       // filter, extension
  std::vector<std::pair<std::string, std::string>> directory_requests;  // caption, root

  Answer Message(const MessageRequest& request) override;
  std::optional<std::string> OpenFile(const std::string& filter,
                                      const std::string& default_ext) override;
  std::optional<std::string> SelectDirectory(const std::string& caption,
                                             const std::string& root) override;
  void Details(const std::string& title, const std::string& text) override {
    details.emplace_back(title, text);
  }
};

}  // namespace kvtgui::test

#endif  // KVT_TESTS_FORM_FAKE_DIALOGS_H_
