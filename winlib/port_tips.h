// A port list's item i ("Com1".."Com8") stands for port i + 1; its tooltip
// says what is behind that port, as describe(port) tells (io6::DescribePort
// in the programs). Read afresh when the list drops down and at each
// RefreshPortTips, which the programs call after every open, so a device
// plugged in while the program runs shows up. A describe that throws leaves
// the tooltip empty.
#pragma once

#include <QString>

#include <functional>
#include <string>

namespace winlib {

class TComboBox;

void AttachPortTips(TComboBox* list, std::function<std::string(int port)> describe);
void RefreshPortTips(TComboBox* list);
// A description as those tooltips show it: plain text, every character that
// could hide, reorder or cut a device's name escaped (\r, \x1B, \u202E).
QString ShownPortTip(const std::string& text);

}  // namespace winlib
