import { render, renderHook, screen } from '@testing-library/react'
import { describe, expect, it } from 'vitest'
import { RoleBadge, RoleGate } from '../components/ui'
import { STAFF_ROLES, staffRoleOf, useRole, type StaffRoleKey } from './roles'
import type { User } from './user'

const base: User = { id: 1, name: 'demo' }

describe('staffRoleOf', () => {
  it.each<[string, User | null | undefined, StaffRoleKey | null]>([
    ['no user', null, null],
    ['an undefined user', undefined, null],
    ['no flags', base, null],
    ['all flags false', { ...base, is_admin: false, is_gm: 0, is_support: null }, null],
    ['admin', { ...base, is_admin: true }, 'admin'],
    ['gm', { ...base, is_gm: true }, 'gm'],
    ['support', { ...base, is_support: true }, 'support'],
    ['admin and gm', { ...base, is_admin: true, is_gm: true }, 'admin'],
    ['gm and support', { ...base, is_gm: 1, is_support: 1 }, 'gm'],
    ['admin and support', { ...base, is_admin: 1, is_support: true }, 'admin'],
    ['all three', { ...base, is_admin: true, is_gm: true, is_support: true }, 'admin'],
    ['truthy numbers and texts', { ...base, is_gm: 1, is_support: '1' }, 'gm'],
    ['a text "0" is truthy', { ...base, is_support: '0' }, 'support'],
  ])('%s -> %s', (_, user, role) => {
    expect(staffRoleOf(user)).toBe(role)
  })
})

describe('useRole', () => {
  it.each<[User | null, Partial<ReturnType<typeof useRole>>]>([
    [null, { role: null, isStaff: false, isAdmin: false, isGM: false, isSupport: false, meta: null }],
    [{ is_admin: true, is_gm: true }, { role: 'admin', isStaff: true, isAdmin: true, isGM: false, meta: STAFF_ROLES.admin }],
    [{ is_gm: true }, { role: 'gm', isStaff: true, isGM: true, meta: STAFF_ROLES.gm }],
    [{ is_support: true }, { role: 'support', isStaff: true, isSupport: true, meta: STAFF_ROLES.support }],
  ])('describes %j', (user, expected) => {
    const { result } = renderHook(() => useRole(user))
    expect(result.current).toMatchObject(expected)
  })

  it('keeps its answer while the user record stays the same', () => {
    const user = { is_gm: true }
    const { result, rerender } = renderHook(({ u }) => useRole(u), { initialProps: { u: user as User } })
    const first = result.current
    rerender({ u: user })
    expect(result.current).toBe(first)
    rerender({ u: { ...user } })
    expect(result.current).not.toBe(first)
  })
})

describe('RoleGate', () => {
  it.each<[string, User | null, readonly StaffRoleKey[] | undefined, boolean]>([
    ['no user', null, undefined, false],
    ['a user without a role', base, undefined, false],
    ['any staff role without a list', { is_support: true }, undefined, true],
    ['a role on the list', { is_gm: true }, ['gm', 'admin'], true],
    ['a role off the list', { is_support: true }, ['gm', 'admin'], false],
    ['the highest role decides', { is_admin: true, is_support: true }, ['support'], false],
  ])('%s -> shown: %s', (_, user, roles, shown) => {
    render(
      <RoleGate user={user} roles={roles}>
        <span>secret</span>
      </RoleGate>,
    )
    expect(screen.queryByText('secret') !== null).toBe(shown)
  })
})

describe('RoleBadge', () => {
  it.each<[User, string]>([
    [{ is_admin: true, is_gm: true }, 'Admin'],
    [{ is_gm: true }, 'Gamemaster'],
    [{ is_support: true, is_gm: false }, 'Support'],
  ])('shows the highest role of %j', (user, label) => {
    const { container } = render(<RoleBadge user={user} />)
    expect(container.textContent).toBe(label)
  })

  it('draws nothing without a role', () => {
    const { container } = render(<RoleBadge user={base} />)
    expect(container).toBeEmptyDOMElement()
  })
})
