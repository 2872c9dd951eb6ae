'use strict';
// Record kinds on the queue from the I/O thread to a room worker.
module.exports = { KIND: { MESSAGE: 1, JOIN: 2, LEAVE: 3 } };
