// One-step undo of the last drag or bulk move.
// Not wired yet: the snapshot is kept in state.undoOrder but never replayed.

export async function undoLastMove() {}
