#include "form_tools.h"

#include "form.h"
#include "line_window.h"
#include "port_info.h"
#include "port_loss.h"
#include "port_tips.h"
#include "ports_dialog.h"

#include <utility>

namespace winlib {

AttachedTools AttachTools(TForm& form, io6::TComLink& link, FormTools tools)
{
    AttachPortTips(tools.PortList, io6::DescribePort);
    WatchPortLoss(&form, link, std::move(tools.ShowReason), std::move(tools.AfterBack));
    AttachedTools attached;
    // Ctrl+L and the background menu open the line monitor; --line-log starts here.
    attached.Line = AttachLineMonitor(form, link, std::move(tools.Protocol));
    for (ToolWindow& tool : tools.Extra)
        form.AddToolWindow(tool.Title, tool.Shortcut, tool.Open);
    // Ctrl+P and the background menu choose what each Com item leads to; the stored choices apply from here.
    attached.Ports = AttachPortsDialog(form, link, tools.PortList, std::move(tools.Speed));
    return attached;
}

}  // namespace winlib
