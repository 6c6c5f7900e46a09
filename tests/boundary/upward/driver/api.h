// The core's header the file below it must not reach.
