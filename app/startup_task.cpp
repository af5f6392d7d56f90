#include "app/startup_task.h"

#include "base/xml_text.h"

std::string startUpTaskDefinition(const std::string& exePath) {
  // No limit on the run (PT0S): the scheduler would otherwise end the
  // program after three days, without its exit routine. The scheduler's
  // defaults also keep a task from starting on battery and end it when the
  // power cord is pulled, and run it at priority 7, below normal with low
  // I/O, which every plug-in it starts would inherit: 4 is a normal
  // program's. Instances run in parallel: the single-instance mutex is the
  // session's, so a second administrator who logs on gets one too.
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
      "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
      "  <Triggers>\r\n"
      "    <LogonTrigger>\r\n"
      "      <Enabled>true</Enabled>\r\n"
      "      <Delay>";
  xml += kStartUpTaskDelay;
  xml +=
      "</Delay>\r\n"
      "    </LogonTrigger>\r\n"
      "  </Triggers>\r\n"
      "  <Principals>\r\n"
      "    <Principal id=\"Author\">\r\n"
      "      <GroupId>";
  xml += kAdministratorsGroupSid;
  xml +=
      "</GroupId>\r\n"
      "      <RunLevel>HighestAvailable</RunLevel>\r\n"
      "    </Principal>\r\n"
      "  </Principals>\r\n"
      "  <Settings>\r\n"
      "    <MultipleInstancesPolicy>Parallel</MultipleInstancesPolicy>\r\n"
      "    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>\r\n"
      "    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>\r\n"
      "    <ExecutionTimeLimit>PT0S</ExecutionTimeLimit>\r\n"
      "    <Priority>4</Priority>\r\n"
      "  </Settings>\r\n"
      "  <Actions Context=\"Author\">\r\n"
      "    <Exec>\r\n"
      "      <Command>";
  // In quotes, as one program even where the path holds a blank.
  xml += xmlText("\"" + exePath + "\"");
  xml +=
      "</Command>\r\n"
      "    </Exec>\r\n"
      "  </Actions>\r\n"
      "</Task>\r\n";
  return xml;
}

