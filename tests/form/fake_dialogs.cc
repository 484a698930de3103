/*
 * Each dialog call records its request, then takes the front of its scripted queue, falling back
 * to a default when the queue is empty.
 */
#include "fake_dialogs.h"

#include "test_support.h"

namespace kvtgui::test {

Answer FakeDialogs::Message(const MessageRequest& request) {
  messages.push_back(request);
  if (while_asking) while_asking();
  // The fallback is the box's last button, or kCancel when the request lists no buttons; the hook
  // above runs first, so it can still add answers.
  return kvt::test::TakeFront(answers,
                              request.buttons.empty() ? Answer::kCancel : request.buttons.back());
}

std::optional<std::string> FakeDialogs::OpenFile(const std::string& filter,
                                                 const std::string& default_ext) {
  file_requests.emplace_back(filter, default_ext);
  return kvt::test::TakeFront(files, std::optional<std::string>());
}

std::optional<std::string> FakeDialogs::SelectDirectory(const std::string& caption,
                                                        const std::string& root) {
  directory_requests.emplace_back(caption, root);
  return kvt::test::TakeFront(directories, std::optional<std::string>());
}

}  // namespace kvtgui::test
