// Texts between Qt's widgets and the engine: the platform's 8-bit character
// set, whole. What the form only shows (cells, the status line, the progress
// text, message boxes, Details) comes as UTF-8 instead.
#ifndef KVT_GUI_QT_QT_TEXT_H_
#define KVT_GUI_QT_QT_TEXT_H_

#include <QString>
#include <string>
#include <string_view>

namespace kvtgui {

inline std::string ToEngine(const QString& text) { return text.toLocal8Bit().toStdString(); }

inline QString FromEngine(std::string_view text) {
  return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

// A text the form gives only to be shown: UTF-8, already made safe by it.
inline QString FromShown(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace kvtgui

#endif  // KVT_GUI_QT_QT_TEXT_H_
