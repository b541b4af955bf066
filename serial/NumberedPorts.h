#pragma once
// Port discovery on old NT-family releases, which cannot enumerate serial devices: the ports
// COM1 to COM16 are listed as they are, none of them taken for the cradle.
class CSerInfoArray;

void AppendNumberedPorts(CSerInfoArray& list);
