// A program header the monitor must not see.
#pragma once
